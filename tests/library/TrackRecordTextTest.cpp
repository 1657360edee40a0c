// What a record shows and where its file is: the display texts of every column, file paths with a
// root override, extensions, cue lists, and Save's request to the Library.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "library/TrackRecord.h"

namespace tavu::library {
namespace {

// Builds a fresh WaveTrackRecord and applies `edit` to it through EditFields. The returned Ref
// adopts the record, so each case starts from default fields and is freed when the temporary Ref
// goes away.
Ref<TrackRecord> With(const std::function<void(TrackFields&)>& edit) {
    auto record = Ref<TrackRecord>::Adopt(new WaveTrackRecord);
    record->EditFields(edit);
    return record;
}

// Each case edits a fresh record and formats one column. For example, 44100 * 125 + 100 samples at
// 44100 Hz is 125 s plus a fraction, shown as "2:05" with the fraction dropped. 48000 * 3661
// samples is 3661 s, shown as "61:01", so minutes are not rolled into hours. A zero sample rate or
// a time of -1 gives empty text, and so do a zero year, a zero tempo and a zero last play.
TEST(TrackRecordText, ColumnsAreFormattedForDisplay) {
    constexpr std::int64_t kMiB = 1048576;
    struct Case {
        const char* what;
        std::function<void(TrackFields&)> edit;
        std::function<std::string(const TrackRecord&)> format;
        std::string text;
    };
    const Case cases[] = {
        {"time", [](auto& f) { f.sampleRate = 44100; f.time = 44100LL * 125 + 100; }, &TrackRecord::FormatTime, "2:05"},
        {"time of an hour", [](auto& f) { f.sampleRate = 48000; f.time = 48000LL * 3661; }, &TrackRecord::FormatTime, "61:01"},
        {"time without a rate", [](auto& f) { f.sampleRate = 0; f.time = 1000; }, &TrackRecord::FormatTime, ""},
        {"time not known", [](auto& f) { f.sampleRate = 44100; f.time = -1; }, &TrackRecord::FormatTime, ""},
        {"play count 0", [](auto&) {}, &TrackRecord::FormatPlayCount, "0"},
        {"track", [](auto& f) { f.trackNumber = 5; f.trackTotal = 12; }, &TrackRecord::FormatTrackNumber, "5 of 12"},
        {"track without total", [](auto& f) { f.trackNumber = 5; }, &TrackRecord::FormatTrackNumber, "5 of 0"},
        {"disc", [](auto& f) { f.discNumber = 1; f.discTotal = 2; }, &TrackRecord::FormatDiscNumber, "1 of 2"},
        {"year", [](auto& f) { f.year = 1999; }, &TrackRecord::FormatYear, "1999"},
        {"no year", [](auto& f) { f.year = 0; }, &TrackRecord::FormatYear, ""},
        {"sample rate", [](auto& f) { f.sampleRate = 44100; }, &TrackRecord::FormatSampleRate, "44.100 kHz"},
        {"tempo", [](auto& f) { f.bpm = 128.5; }, &TrackRecord::FormatBpm, "128.50"},
        {"no tempo", [](auto& f) { f.bpm = 0; }, &TrackRecord::FormatBpm, ""},
        {"bit rate of wave audio", [](auto& f) { f.bitRate = 1411200; }, &TrackRecord::FormatBitRate, "1411 kbps"},
        {"size 3 MiB", [](auto& f) { f.size = 3 * kMiB; }, &TrackRecord::FormatSize, "3 MB"},
        {"size 12.3 MiB", [](auto& f) { f.size = 123 * kMiB / 10; }, &TrackRecord::FormatSize, "12 MB"},
        {"size 1.5 MiB", [](auto& f) { f.size = 3 * kMiB / 2; }, &TrackRecord::FormatSize, "1.5 MB"},
        {"size of a long wave file", [](auto& f) { f.size = 127 * kMiB + 1000; }, &TrackRecord::FormatSize, "127 MB"},
        {"mono", [](auto& f) { f.channels = 1; }, &TrackRecord::FormatChannels, "Mono"},
        {"stereo", [](auto& f) { f.channels = 2; }, &TrackRecord::FormatChannels, "Stereo"},
        {"six channels", [](auto& f) { f.channels = 6; }, &TrackRecord::FormatChannels, "6"},
        {"never played", [](auto& f) { f.lastPlay = 0; }, &TrackRecord::FormatLastPlay, ""},
    };
    for (const auto& c : cases) {
        // Names the case in any failure message, since all cases share one loop.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.format(*With(c.edit)), c.text);
    }

    // The expected date text comes from ctime_r for the same instant, so the test holds in any
    // local time zone. The 64-byte buffer is larger than the 26 bytes ctime_r writes.
    const std::time_t when = 1'000'000'000;
    char expected[64];
    ASSERT_NE(ctime_r(&when, expected), nullptr);
    std::string text = expected;
    text.pop_back();  // ctime's newline
    auto dated = With([](auto& f) {
        f.dateAdded = 1'000'000'000;
        f.dateModified = 1'000'000'000;
        f.lastPlay = 1'000'000'000;
    });
    EXPECT_EQ(dated->FormatDateAdded(), text);
    EXPECT_EQ(dated->FormatDateModified(), text);
    EXPECT_EQ(dated->FormatLastPlay(), text);
}

TEST(TrackRecordText, FilePathsAndExtensions) {
    struct Case {
        const char* url;
        const char* root;
        const char* path;
        const char* extension;
    };
    const Case cases[] = {
        {"file:///3.cda", "/media/cdrom", "/media/cdrom/3.cda", "CDA"},
        {"file:///3.cda", "/media/cdrom/", "/media/cdrom/3.cda", "CDA"},
        {"file:///music/a%20b/it%27s.aiff", "", "/music/a b/it's.aiff", "AIF"},
        {"file:///music/x.Mp3", "", "/music/x.Mp3", "MP3"},
        {"not a url", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto record = Ref<TrackRecord>::Adopt(new CdTrackRecord);
        record->SetUrl(c.url);
        record->SetRootOverride(c.root);
        EXPECT_EQ(record->GetFilePath(), c.path);
        EXPECT_EQ(record->GetExtension(), c.extension);
    }
}

// Album and comment are cut to kLongTextLimit and encoder to kShortTextLimit, even when set
// through EditFields. The URL keeps all 8 + 300 + 300 = 608 characters, and the name keeps all
// 300.
TEST(TrackRecordText, TextFieldsKeepTheirLimits) {
    auto record = Ref<TrackRecord>::Adopt(new WaveTrackRecord);
    const std::string longText(300, 'x');
    record->SetAlbum(longText);
    record->SetComment(longText);
    record->EditFields([&](TrackFields& f) {
        f.encoder = longText;
        f.url = "file:///" + longText + longText;
    });
    record->SetName(longText);
    EXPECT_EQ(record->GetAlbum().size(), kLongTextLimit);
    EXPECT_EQ(record->GetComment().size(), kLongTextLimit);
    EXPECT_EQ(record->GetEncoder().size(), kShortTextLimit);
    EXPECT_EQ(record->GetUrl().size(), 608u) << "a URL is never cut";
    EXPECT_EQ(record->GetName(), longText);

    // Reset returns every field to a default-constructed TrackFields: id3Tag "None", two channels
    // and time -1 (unknown). It also clears the name.
    record->Reset();
    const TrackFields reset = record->GetFields();
    EXPECT_EQ(reset, TrackFields{});
    EXPECT_EQ(reset.id3Tag, "None");
    EXPECT_EQ(reset.channels, 2);
    EXPECT_EQ(reset.time, -1);
    EXPECT_EQ(record->GetName(), "");
}

TEST(TrackRecordText, CueListIsSharedWithAReference) {
    auto record = Ref<TrackRecord>::Adopt(new WaveTrackRecord);
    // GetCueList returns 4 for a null out-pointer, 1 while the record has no list, and 0 once a
    // list is stored.
    EXPECT_EQ(record->GetCueList(nullptr), 4);
    CueList* list = nullptr;
    EXPECT_EQ(record->GetCueList(&list), 1) << "no cues yet";

    auto cues = Ref<CueList>::Adopt(new CueList);
    cues->Points().push_back({1, 4410, 0});
    record->SetCueList(cues.get());
    ASSERT_EQ(record->GetCueList(&list), 0);
    // The pointer GetCueList gives out carries its own added reference, so it is adopted rather
    // than retained again.
    auto held = Ref<CueList>::Adopt(list);
    EXPECT_EQ(held.get(), cues.get());
    EXPECT_EQ(held->GetRefCount(), 3) << "ours, the record's and the one GetCueList took";
    // Reset drops the record's reference to the list, but `held` keeps the list and its single
    // point alive.
    record->Reset();
    EXPECT_EQ(held->Points().size(), 1u) << "a holder keeps the list the record gave up";
}

// Records every message Handle receives, in arrival order, so the test can inspect what Save sent.
class RecordingLibrary : public Notifier {
public:
    RecordingLibrary() : Notifier(5) {}
    struct Request {
        Word kind, code, value;
    };
    std::vector<Request> requests;

protected:
    void Handle(Word kind, Word code, Word value) override { requests.push_back({kind, code, value}); }
};

// An owner whose save target is whatever `library` points to. It stays null until the test sets
// it.
class TestList : public TrackRecordOwner {
public:
    Notifier* library = nullptr;
    Notifier* GetSaveTarget() override { return library; }
};

// Save returns 1 when the record has no owner or the owner has no save target, and 3 once a
// request is sent. A record built with an owner takes a reference to that owner.
TEST(TrackRecordText, SaveAsksTheOwnersLibraryAndKeepsTheRecordAlive) {
    auto orphan = Ref<TrackRecord>::Adopt(new MpegTrackRecord);
    EXPECT_EQ(orphan->Save(kUpdateEverything), 1) << "a record made from a file has no owner";

    auto list = Ref<TestList>::Adopt(new TestList);
    auto record = Ref<TrackRecord>::Adopt(new MpegTrackRecord(list.get()));
    EXPECT_EQ(list->GetRefCount(), 2) << "the record holds its owner";
    EXPECT_EQ(record->Save(kUpdatePlayStatistics), 1) << "an owner without a Library cannot save";

    RecordingLibrary library;
    list->library = &library;
    const std::int64_t before = std::time(nullptr);
    // A successful Save sends one kSaveTrackRequest. Its code is the record's pointer as a Word
    // and its value is the update flags. Save stamps dateModified with the current time, hence the
    // check against `before`.
    EXPECT_EQ(record->Save(kUpdatePlayStatistics), 3);
    ASSERT_EQ(library.requests.size(), 1u);
    EXPECT_EQ(library.requests[0].kind, kSaveTrackRequest);
    EXPECT_EQ(library.requests[0].code, PointerToWord(record.get()));
    EXPECT_EQ(library.requests[0].value, kUpdatePlayStatistics);
    EXPECT_GE(record->GetDateModified(), before);
    EXPECT_EQ(record->GetRefCount(), 2) << "the request holds a reference";
    record->Release();  // as the Library's job does when it is done

    // Dropping the last reference to the record releases its owner, so the list returns to the
    // test's single reference.
    record.Reset();
    EXPECT_EQ(list->GetRefCount(), 1) << "the last release of a record releases its owner";
}

}  // namespace
}  // namespace tavu::library
