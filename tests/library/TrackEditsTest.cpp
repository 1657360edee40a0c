// The shared edit rules of the song information dialogs and `library edit`: validation of typed
// texts, common values, the BPM alternatives, and reading a selection's records without blobs.
#include <gtest/gtest.h>

#include <algorithm>

#include "TrackListTestSupport.h"
#include "library/TrackEdits.h"

namespace tavu::library::test {
namespace {

TEST(TrackEditsValidation, RefusesWhatCannotBeStoredWholeAndAcceptsTheRest) {
    const std::string accent = "\xC3\xA9";  // é, two bytes
    std::string accents;
    // The limit counts bytes: 64 two-byte letters make 128 bytes and are refused below with the
    // same 127 message as 128 ASCII letters.
    for (int i = 0; i < 64; ++i) accents += accent;  // 64 characters, 128 bytes
    struct Case {
        EditField field;
        std::string text;
        std::string message;  // "" when accepted
    };
    // Where a text is both too long and out of range, the length message wins: 12345 is refused
    // for its five characters, not as above 9999, and 120.005 for its seven characters although
    // its value is in range.
    const Case cases[] = {
        {EditField::kBpm, "127.5", ""},
        {EditField::kBpm, "999.99", ""},
        {EditField::kBpm, "0", ""},
        {EditField::kBpm, "", ""},  // clears the tempo
        {EditField::kBpm, "1.2.3", "Please enter a number between 0 and 999.99."},
        {EditField::kBpm, "1e3", "Please enter a number between 0 and 999.99."},
        {EditField::kBpm, "12abc", "Please enter a number between 0 and 999.99."},
        {EditField::kBpm, ".", "Please enter a number between 0 and 999.99."},
        {EditField::kBpm, "1000", "Please enter a number between 0 and 999.99."},
        {EditField::kBpm, "-5", "Please enter a number between 0 and 999.99."},
        {EditField::kBpm, "120.005", "Please enter no more than 6 characters."},
        {EditField::kYear, "1999", ""},
        {EditField::kYear, "19a9", "Please enter a number between 0 and 9999."},
        {EditField::kYear, "12345", "Please enter no more than 4 characters."},
        {EditField::kTrackNumber, "12", ""},
        {EditField::kDiscTotal, "1000", "Please enter no more than 3 characters."},
        {EditField::kTrackTotal, " 1", "Please enter a number between 0 and 999."},
        {EditField::kArtist, std::string(127, 'a'), ""},
        {EditField::kArtist, std::string(128, 'a'), "Please enter no more than 127 characters."},
        {EditField::kAlbum, accents, "Please enter no more than 127 characters."},
        {EditField::kComment, std::string(1000, 'c'), "Please enter no more than 127 characters."},
        {EditField::kGenre, "Bad \xC3(", "Please enter text without invalid characters."},
        {EditField::kComposer, std::string("nul\0byte", 8), "Please enter text without invalid characters."},
        {EditField::kName, std::string(253, 'n'), ""},
        {EditField::kName, std::string(254, 'n'), "Please enter no more than 253 characters."},
        {EditField::kCompilation, "Yes", ""},
        {EditField::kCompilation, "maybe", "Please choose Yes or No."},
    };
    for (const Case& c : cases) {
        // ValidateEdit returns an empty optional on acceptance, otherwise an error carrying its
        // message and the field it concerns.
        const auto error = ValidateEdit(c.field, c.text);
        EXPECT_EQ(error ? error->message : std::string(), c.message)
            << EditFieldName(c.field) << " '" << c.text.substr(0, 20) << "'";
        if (error) {
            EXPECT_EQ(error->field, c.field);
        }
    }
}

TEST(TrackEditsBpm, AlternativesAreAscendingAndStayWithinWhatTheFieldAccepts) {
    const std::vector<std::string> for120 = BpmAlternatives(120);
    // 21 alternatives for 120, including 120.00 itself; the listed values are a sample checked by
    // presence, not by position.
    ASSERT_EQ(for120.size(), 21u);
    for (const char* expected : {"60.00", "68.57", "75.00", "90.23", "120.00", "159.60", "192.00", "210.00"})
        EXPECT_NE(std::find(for120.begin(), for120.end(), expected), for120.end()) << expected;
    EXPECT_EQ(for120.front(), "34.29");  // 120 / 1.75 / 2
    EXPECT_EQ(for120.back(), "420.00");  // 120 * 1.75 * 2
    // Compared as numbers, because as text "120.00" would sort before "34.29".
    for (std::size_t i = 1; i < for120.size(); ++i) EXPECT_LE(std::stod(for120[i - 1]), std::stod(for120[i]));

    // 300 × 1.75 × 2 = 1050 would be refused by the BPM field: only what it accepts is offered.
    const std::vector<std::string> for300 = BpmAlternatives(300);
    // Candidates past the field's range are left out, so fewer than 21 remain.
    EXPECT_LT(for300.size(), 21u);
    // An empty optional from ValidateEdit means accepted, so every offered value must validate as
    // a BPM text.
    for (const std::string& value : for300) EXPECT_FALSE(ValidateEdit(EditField::kBpm, value)) << value;

    // A base of 1 or 0 gives no alternatives at all.
    EXPECT_TRUE(BpmAlternatives(1).empty());
    EXPECT_TRUE(BpmAlternatives(0).empty());
}

class TrackEditsOnList : public ListFixture {};

TEST_F(TrackEditsOnList, CommonValuesCompareTheShownTexts) {
    // 127.454 and 127.4549 differ as stored but both show as 127.45 with two decimals, so they
    // count as common.
    const auto a = AddTrack("One", [](TrackFields& f) { f.artist = "Same"; f.album = "First"; f.bpm = 127.454; f.year = 1999; });
    const auto b = AddTrack("Two", [](TrackFields& f) { f.artist = "Same"; f.album = "Second"; f.bpm = 127.4549; f.year = 1999; });
    auto list = LibraryTrackList();
    std::vector<Ref<TrackRecord>> records;
    ASSERT_EQ(list->TrackRecordsWithoutBlobs({a, b}, &records), 0);
    // One optional per EditField, indexed by the field's value: the shared shown text, or nullopt
    // where the records differ.
    const auto common = CommonTexts(records);
    const auto at = [&](EditField f) { return common[static_cast<std::size_t>(f)]; };
    EXPECT_EQ(at(EditField::kArtist), "Same");
    EXPECT_EQ(at(EditField::kAlbum), std::nullopt);
    EXPECT_EQ(at(EditField::kBpm), "127.45") << "compared as shown, not as stored";
    EXPECT_EQ(at(EditField::kYear), "1999");
    // Both tracks keep track number 0 and no compilation flag, which show as empty and No.
    EXPECT_EQ(at(EditField::kTrackNumber), "") << "0 shows empty";
    EXPECT_EQ(at(EditField::kCompilation), "No");
    EXPECT_EQ(at(EditField::kName), std::nullopt);
}

TEST_F(TrackEditsOnList, RecordsByKeyComeInSelectionOrderWithoutBlobsAndSavingKeepsTheStoredBlobs) {
    const auto a = AddTrack("A");
    const auto b = AddTrack("B");
    // Gives b a 5-byte peak blob and an 8-byte beat grid, the lengths checked after the save.
    Sql("UPDATE libtracks SET PeakFile = x'0102030405', BeatGrid = x'0000000000000000' WHERE Key = " + std::to_string(b));
    auto list = LibraryTrackList();
    std::vector<Ref<TrackRecord>> records;
    // Key 999 does not exist; the result follows the order asked for, b before a, not key order.
    ASSERT_EQ(list->TrackRecordsWithoutBlobs({b, 999, a}, &records), 0);
    ASSERT_EQ(records.size(), 2u) << "the missing key is skipped";
    EXPECT_EQ(records[0]->GetKey(), b);
    EXPECT_EQ(records[1]->GetKey(), a);
    // The blob was not read, so the record in memory holds no peak data although the row has five
    // bytes.
    EXPECT_EQ(records[0]->GetPeakDataSize(), 0u);

    ApplyEdits(*records[0], {{EditField::kAlbum, "Edited"}, {EditField::kBpm, "127.5"}}, kMultipleApplyOrder);
    // Even with kUpdateEverything, saving a record read without blobs must leave the stored blobs
    // as they were, as the lengths below show.
    ASSERT_EQ(records[0]->Update(db(), kUpdateEverything), 0);
    Statement row;
    ASSERT_EQ(row.Prepare(db(), ("SELECT Album, Bpm, length(PeakFile), length(BeatGrid) FROM libtracks WHERE Key = " +
                                 std::to_string(b)).c_str()),
              SQLITE_OK);
    ASSERT_EQ(row.Step(), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(row.get(), 0)), "Edited");
    EXPECT_DOUBLE_EQ(sqlite3_column_double(row.get(), 1), 127.5);
    EXPECT_EQ(sqlite3_column_int(row.get(), 2), 5) << "peak data kept";
    EXPECT_EQ(sqlite3_column_int(row.get(), 3), 8) << "beat grid kept";
}

}  // namespace
}  // namespace tavu::library::test
