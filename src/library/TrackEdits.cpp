/*
 * Turns a TrackRecord into one editable text per EditField and back again. kFields gives each
 * field its external name and length limit, and its order must match EditField. ReadFieldTexts
 * renders values, showing zero or unset numbers as empty text. ValidateEdit checks a text against
 * its field's rules, and ApplyEdit writes a text into the record through its setters without
 * checking it, so it relies on ValidateEdit having passed. CommonTexts finds the fields on which a
 * set of records agree, and BpmAlternatives offers sorted tempo multiples of a BPM.
 */
#include "library/TrackEdits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "library/Utf8Text.h"

namespace tavu::library {
namespace {

// Highest BPM that ValidateEdit accepts; BpmAlternatives also drops entries above it.
constexpr double kMaxBpm = 999.99;

struct FieldInfo {
    EditField field;
    std::string_view name;
    std::size_t limit;
};

// Limits are lengths of the entered text: 6 fits "999.99", 4 fits a year up to 9999, and 3 fits
// numbers up to 999.
constexpr FieldInfo kFields[kEditFieldCount] = {
    {EditField::kName, "name", 253},
    {EditField::kArtist, "artist", kLongTextLimit},
    {EditField::kYear, "year", 4},
    {EditField::kAlbum, "album", kLongTextLimit},
    {EditField::kTrackNumber, "track-number", 3},
    {EditField::kTrackTotal, "track-total", 3},
    {EditField::kDiscNumber, "disc-number", 3},
    {EditField::kDiscTotal, "disc-total", 3},
    {EditField::kGrouping, "grouping", kLongTextLimit},
    {EditField::kComposer, "composer", kLongTextLimit},
    {EditField::kBpm, "bpm", 6},
    {EditField::kComment, "comment", kLongTextLimit},
    {EditField::kGenre, "genre", kLongTextLimit},
    {EditField::kCompilation, "compilation", 3},
};

constexpr std::size_t Index(EditField field) { return static_cast<std::size_t>(field); }

constexpr bool TableInFieldOrder() {
    for (std::size_t i = 0; i < kEditFieldCount; ++i)
        if (Index(kFields[i].field) != i) return false;
    return true;
}
static_assert(TableInFieldOrder(), "kFields is indexed by EditField");

// An unset 0 shows as empty text; negative values keep their sign.
std::string Number(std::int32_t value) { return value != 0 ? std::to_string(value) : std::string(); }

// Two decimals, so 128 gives "128.00"; NaN, infinity, zero and negative tempos show as empty.
std::string Bpm(double bpm) {
    if (!std::isfinite(bpm) || bpm <= 0) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", bpm);
    return text;
}

FieldTexts TextsOf(const TrackFields& f, std::string name) {
    FieldTexts t;
    t.text[Index(EditField::kName)] = std::move(name);
    t.text[Index(EditField::kArtist)] = f.artist;
    t.text[Index(EditField::kAlbum)] = f.album;
    // Only positive years are shown; 0 and negatives give empty text.
    t.text[Index(EditField::kYear)] = f.year > 0 ? std::to_string(f.year) : std::string();
    t.text[Index(EditField::kTrackNumber)] = Number(f.trackNumber);
    t.text[Index(EditField::kTrackTotal)] = Number(f.trackTotal);
    t.text[Index(EditField::kDiscNumber)] = Number(f.discNumber);
    t.text[Index(EditField::kDiscTotal)] = Number(f.discTotal);
    t.text[Index(EditField::kGrouping)] = f.grouping;
    t.text[Index(EditField::kComposer)] = f.composer;
    t.text[Index(EditField::kBpm)] = Bpm(f.bpm);
    t.text[Index(EditField::kComment)] = f.comment;
    t.text[Index(EditField::kGenre)] = f.genre;
    t.text[Index(EditField::kCompilation)] = std::string(f.compilation ? kCompilationYes : kCompilationNo);
    return t;
}

// The free-text fields; all others are numbers or the compilation choice.
bool IsTextField(EditField field) {
    switch (field) {
        case EditField::kName:
        case EditField::kArtist:
        case EditField::kAlbum:
        case EditField::kGrouping:
        case EditField::kComposer:
        case EditField::kComment:
        case EditField::kGenre:
            return true;
        default:
            return false;
    }
}

// Empty text passes, so clearing a number field is accepted and ApplyEdit then stores 0.
bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits with at most one '.', and at least one digit; nothing else.
bool IsDecimal(std::string_view text) {
    // "5.", ".5" and "12" pass; "." (no digit), "1.2.3" and "-1" fail.
    int dots = 0, digits = 0;
    for (char c : text) {
        if (c == '.') {
            ++dots;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return dots <= 1 && digits > 0;
}

std::string TooLong(std::size_t limit) {
    return "Please enter no more than " + std::to_string(limit) + " characters.";
}

std::string OutOfRange(std::string_view low, std::string_view high) {
    return "Please enter a number between " + std::string(low) + " and " + std::string(high) + ".";
}

// from_chars leaves value at 0 when it finds no digits, so empty text gives 0; validated texts of
// at most four digits always fit.
std::int32_t WholeNumber(std::string_view text) {
    std::int32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::size_t EditLimit(EditField field) { return kFields[Index(field)].limit; }

std::string_view EditFieldName(EditField field) { return kFields[Index(field)].name; }

// Linear search over the table's names; an unknown name gives nullopt.
std::optional<EditField> EditFieldFromName(std::string_view name) {
    for (const FieldInfo& info : kFields)
        if (info.name == name) return info.field;
    return std::nullopt;
}

FieldTexts ReadFieldTexts(const TrackRecord& record) { return TextsOf(record.GetFields(), record.GetName()); }

std::string FieldText(const TrackRecord& record, EditField field) {
    // Renders every field and moves out the one asked for.
    return std::move(ReadFieldTexts(record).text[Index(field)]);
}

// No records gives all nullopt, and a single record gives every field. For two records whose
// artists are "A" and "B" and whose years are both 0, artist is nullopt and year is "".
std::array<std::optional<std::string>, kEditFieldCount> CommonTexts(const std::vector<Ref<TrackRecord>>& records) {
    std::array<std::optional<std::string>, kEditFieldCount> common;
    if (records.empty()) return common;
    FieldTexts first = ReadFieldTexts(*records.front());
    std::array<bool, kEditFieldCount> same;
    same.fill(true);
    for (std::size_t r = 1; r < records.size(); ++r) {
        const FieldTexts other = ReadFieldTexts(*records[r]);
        for (std::size_t i = 0; i < kEditFieldCount; ++i) same[i] = same[i] && other.text[i] == first.text[i];
    }
    for (std::size_t i = 0; i < kEditFieldCount; ++i)
        if (same[i]) common[i] = std::move(first.text[i]);
    return common;
}

std::optional<EditError> ValidateEdit(EditField field, std::string_view text) {
    const std::size_t limit = EditLimit(field);
    if (IsTextField(field)) {
        // Any text that SanitizeUtf8 would change is rejected, and the limit compares size(),
        // which counts UTF-8 bytes.
        if (SanitizeUtf8(text) != text) return EditError{field, "Please enter text without invalid characters."};
        if (text.size() > limit) return EditError{field, TooLong(limit)};
        return std::nullopt;
    }
    if (field == EditField::kCompilation) {
        // Only the exact Yes or No text passes, so no length check is needed.
        if (text != kCompilationYes && text != kCompilationNo) return EditError{field, "Please choose Yes or No."};
        return std::nullopt;
    }
    // Length is checked before form, so the year "20245" gets the too-long message, not the range
    // message.
    if (text.size() > limit) return EditError{field, TooLong(limit)};
    switch (field) {
        case EditField::kYear:
            if (!AllDigits(text)) return EditError{field, OutOfRange("0", "9999")};
            return std::nullopt;
        case EditField::kBpm: {
            if (text.empty()) return std::nullopt;
            // "1000" passes the length check but parses above kMaxBpm; "0.5" is accepted.
            if (!IsDecimal(text) || BpmFromText(text) > kMaxBpm) return EditError{field, OutOfRange("0", "999.99")};
            return std::nullopt;
        }
        default:  // track and disc numbers and totals
            if (!AllDigits(text)) return EditError{field, OutOfRange("0", "999")};
            return std::nullopt;
    }
}

std::optional<EditError> ValidateEdits(const std::vector<TrackEdit>& edits) {
    // Stops at the first failing edit in list order, so only one error is reported.
    for (const TrackEdit& edit : edits)
        if (auto error = ValidateEdit(edit.field, edit.text)) return error;
    return std::nullopt;
}

double BpmFromText(std::string_view text) {
    if (text.empty()) return 0.0;
    double value = 0.0;
    // from_chars parses the longest valid prefix and leaves 0.0 when there is none.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void ApplyEdit(TrackRecord& record, const TrackEdit& edit) {
    const std::string& t = edit.text;
    switch (edit.field) {
        case EditField::kName: record.SetName(t); break;
        case EditField::kArtist: record.SetArtist(t); break;
        case EditField::kAlbum: record.SetAlbum(t); break;
        case EditField::kYear: record.SetYear(WholeNumber(t)); break;
        case EditField::kTrackNumber: record.SetTrackNumber(WholeNumber(t)); break;
        case EditField::kTrackTotal: record.SetTrackTotal(WholeNumber(t)); break;
        case EditField::kDiscNumber: record.SetDiscNumber(WholeNumber(t)); break;
        case EditField::kDiscTotal: record.SetDiscTotal(WholeNumber(t)); break;
        case EditField::kGrouping: record.SetGrouping(t); break;
        case EditField::kComposer: record.SetComposer(t); break;
        case EditField::kBpm: record.SetBpm(BpmFromText(t)); break;
        case EditField::kComment: record.SetComment(t); break;
        case EditField::kGenre: record.SetGenre(t); break;
        // Any text other than the Yes text stores 0.
        case EditField::kCompilation: record.SetCompilation(t == kCompilationYes ? 1 : 0); break;
    }
}

// Up to 21 candidates: twice, once and half the BPM, then for each factor f the six values
// bpm×f×2, bpm×f, bpm×f/2, bpm/f×2, bpm/f and bpm/f/2. For 120 with f = 1.75 these include
// "420.00", "137.14" and "34.29".
std::vector<std::string> BpmAlternatives(double bpm) {
    std::vector<std::string> list;
    // A BPM that is not finite or is 1 or less gives an empty list.
    if (!std::isfinite(bpm) || bpm <= 1.0) return list;
    // 1.6 and 1.33 as single-precision values: 120 / 1.33f gives 90.23, as users know the list.
    const double factors[] = {1.75, static_cast<double>(1.6f), static_cast<double>(1.33f)};
    std::vector<double> values = {bpm * 2, bpm, bpm / 2};
    for (double f : factors) {
        for (double v : {bpm * f * 2, bpm * f, bpm * f / 2, bpm / f * 2, bpm / f, bpm / f / 2}) values.push_back(v);
    }
    std::vector<double> shown;  // numeric values of the entries, in list order
    for (double v : values) {
        char text[64];
        // The value is rounded to text first and then parsed back, so sorting and the kMaxBpm cut
        // use the shown value; for a BPM of 600, "1200.00" is dropped. Equal values are kept as
        // separate entries.
        std::snprintf(text, sizeof text, "%0.2f", v);
        const double value = BpmFromText(text);
        if (value > kMaxBpm) continue;
        // Before the first entry that is numerically greater, so equal values keep their order.
        const auto at = std::upper_bound(shown.begin(), shown.end(), value);
        // list and shown stay parallel, so the same offset places the text and its value.
        list.insert(list.begin() + (at - shown.begin()), text);
        shown.insert(at, value);
    }
    return list;
}

}  // namespace tavu::library
