// A library file in a temporary folder with a Library and an open SourceList on it, and helpers to
// fill libtracks and read whole lists back; shared by the SourceList and TrackList tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Message.h"
#include "library/Library.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/SourceList.h"
#include "library/TrackList.h"
#include "library/TrackRecord.h"
#include "support/TempDir.h"

namespace tavu::library::test {

// Records every broadcast it hears.
struct BroadcastLog : Listener {
    struct Entry {
        int sender;
        Word code, value, extra;
    };
    void OnNotify(int sender, Word code, Word value, Word extra) override { entries.push_back({sender, code, value, extra}); }
    std::vector<Word> Codes() const {
        std::vector<Word> codes;
        for (const auto& e : entries) codes.push_back(e.code);
        return codes;
    }
    std::vector<Entry> entries;
};

class ListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_EQ(PrepareLibraryFile(path_, &error), 0) << error;
        ASSERT_EQ(connection_.Open(path_, &error), 0) << error;
        ASSERT_EQ(CreateLibrary(5, &library_), 0);
        ASSERT_EQ(CreateSourceList(4, &sources_), 0);
        // The lists are opened on the file directly: the tests need no running Library.
        ASSERT_EQ(sources_->Open(library_, path_), 0);
    }
    void TearDown() override {
        sources_->Close();
        sources_->Release();
        library_->Release();
    }

    sqlite3* db() { return connection_.get(); }
    void Sql(const std::string& sql) { ASSERT_EQ(Execute(db(), sql.c_str()), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db()); }

    // Inserts a library track (an MP3 record) made by edit; returns its key.
    std::int64_t AddTrack(const std::string& name, const std::function<void(TrackFields&)>& edit = {}) {
        auto record = Ref<TrackRecord>::Adopt(new MpegTrackRecord);
        record->SetName(name);
        record->EditFields([&](TrackFields& f) {
            f.url = "file:///music/" + std::to_string(++trackCount_) + ".mp3";
            f.kind = "MPEG Audio File";
            f.sampleRate = 44100;
            f.time = 44100 * 200;
            if (edit) edit(f);
        });
        EXPECT_EQ(record->Insert(db()), 0);
        return record->GetKey();
    }

    // The library list after a Reload.
    Ref<TrackList> LibraryTrackList() {
        EXPECT_EQ(sources_->Reload(), 0);
        TrackList* list = nullptr;
        EXPECT_EQ(sources_->GetList(0, &list), 0);
        return Ref<TrackList>::Adopt(list);
    }

    // Every key of the list in its order, read in pages of pageSize rows.
    static std::vector<std::int64_t> Keys(const TrackList& list, int pageSize = 50) {
        std::vector<std::int64_t> keys;
        std::vector<ListRow> rows(static_cast<std::size_t>(pageSize));
        for (std::int64_t offset = 0;; offset += pageSize) {
            int read = 0;
            if (list.ReadPage(rows.data(), offset, pageSize, &read) != 0) break;
            for (int i = 0; i < read; ++i) keys.push_back(rows[static_cast<std::size_t>(i)].key);
            if (read < pageSize) break;
        }
        return keys;
    }

    tavu::test::TempDir folder_;
    std::string path_ = folder_.File("TAVU Music Library.vlb");
    LibraryConnection connection_;
    Library* library_ = nullptr;
    SourceList* sources_ = nullptr;
    int trackCount_ = 0;
};

}  // namespace tavu::library::test
