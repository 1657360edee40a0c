// TrackEdits: the rules the song information dialogs and `tavu-tool library edit` share for
// editing track records: the text each field shows, the common value of several records, the
// validation of typed texts (with the messages the dialogs show), the order fields are written in,
// and the tempo alternatives offered for a track's BPM.
//
// Texts are UTF-8. A text field's limit is what the record stores (kLongTextLimit bytes), so an
// accepted edit is never cut afterwards; a longer text is refused, not shortened.
//
// Threads: any; no state. The records are locked field by field by their own accessors.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/RefObject.h"
#include "library/TrackRecord.h"

namespace tavu::library {

// The editable fields, in the order the dialogs show them.
enum class EditField {
    kName,
    kArtist,
    kYear,
    kAlbum,
    kTrackNumber,
    kTrackTotal,
    kDiscNumber,
    kDiscTotal,
    kGrouping,
    kComposer,
    kBpm,
    kComment,
    kGenre,
    kCompilation,
};

inline constexpr std::size_t kEditFieldCount = 14;

// Order in which the multiple dialog (and the tool) apply the checked fields to each record.
inline constexpr std::array<EditField, 13> kMultipleApplyOrder = {
    EditField::kBpm,        EditField::kYear,       EditField::kAlbum,       EditField::kArtist,
    EditField::kComment,    EditField::kComposer,   EditField::kGrouping,    EditField::kGenre,
    EditField::kDiscNumber, EditField::kDiscTotal,  EditField::kTrackNumber, EditField::kTrackTotal,
    EditField::kCompilation,
};

// Order in which the single-track Info page writes its fields back.
inline constexpr std::array<EditField, 14> kInfoWriteBackOrder = {
    EditField::kCompilation, EditField::kBpm,        EditField::kAlbum,       EditField::kArtist,
    EditField::kComment,     EditField::kComposer,   EditField::kGrouping,    EditField::kName,
    EditField::kYear,        EditField::kGenre,      EditField::kDiscNumber,  EditField::kDiscTotal,
    EditField::kTrackNumber, EditField::kTrackTotal,
};

// Texts of the compilation choice.
inline constexpr std::string_view kCompilationYes = "Yes";
inline constexpr std::string_view kCompilationNo = "No";

// The longest text a field takes, in UTF-8 bytes for texts and in characters for numbers.
std::size_t EditLimit(EditField field);
// A short lower-case name ("artist", "track-total"), used by the tool's options and messages.
std::string_view EditFieldName(EditField field);
std::optional<EditField> EditFieldFromName(std::string_view name);

// The text a field shows for a record: texts as stored, the year as FormatYear, numbers as "%d"
// (empty for 0), the BPM as FormatBpm, the compilation flag as "Yes" or "No".
std::string FieldText(const TrackRecord& record, EditField field);

// The values of several records, read once, for the common values of the multiple dialog.
struct FieldTexts {
    std::array<std::string, kEditFieldCount> text;
};
FieldTexts ReadFieldTexts(const TrackRecord& record);

// For each field: the text every record shows (compared byte for byte), or nullopt when two records
// differ. Every field is nullopt for no records.
std::array<std::optional<std::string>, kEditFieldCount> CommonTexts(const std::vector<Ref<TrackRecord>>& records);

// Why a typed text is refused: the message the dialogs show, with the limit filled in.
struct EditError {
    EditField field;
    std::string message;
};

// nullopt when the text can be stored in the field as it is. Texts must be valid UTF-8 without NUL
// and within the limit; the year and the numbers whole runs of digits (empty is 0); the BPM a
// whole decimal number ("127.5", "120", "" for unknown) from 0 to 999.99 in at most 6 characters.
// Partial numbers ("1.2.3", "1e3", "12abc") are refused, never read up to the first bad character.
std::optional<EditError> ValidateEdit(EditField field, std::string_view text);

// One field to set, with the text as typed.
struct TrackEdit {
    EditField field;
    std::string text;
};

// Validates every edit; the first failure in the order given, or nullopt.
std::optional<EditError> ValidateEdits(const std::vector<TrackEdit>& edits);

// Writes the edits into the record in the order of `order` (edits of fields not in it are
// ignored). The edits must have passed ValidateEdits; the record is only changed in memory.
template <std::size_t N>
void ApplyEdits(TrackRecord& record, const std::vector<TrackEdit>& edits, const std::array<EditField, N>& order);
void ApplyEdit(TrackRecord& record, const TrackEdit& edit);

template <std::size_t N>
void ApplyEdits(TrackRecord& record, const std::vector<TrackEdit>& edits, const std::array<EditField, N>& order) {
    for (EditField field : order)
        for (const TrackEdit& edit : edits)
            if (edit.field == field) ApplyEdit(record, edit);
}

// The tempo alternatives offered for a stored BPM (none unless above 1): b × 2, b, b / 2 and, for
// each factor f of 1.75, 1.6 and 1.33, b·f·2, b·f, b·f/2, b/f·2, b/f and b/f/2, each as "%0.2f",
// in ascending numeric order. Values above 999.99, which the BPM field would refuse, are left out.
std::vector<std::string> BpmAlternatives(double bpm);

// The decimal value of a BPM text that passed ValidateEdit (0 for "").
double BpmFromText(std::string_view text);

}  // namespace tavu::library
