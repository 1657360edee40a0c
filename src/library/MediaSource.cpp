#include "library/MediaSource.h"

#include <charconv>

#include "library/DiscList.h"
#include "library/Library.h"
#include "library/LibraryList.h"
#include "library/LibrarySchema.h"
#include "library/SourceList.h"

namespace tavu::library {

namespace {

// Pages the list connection may keep in memory (negative: in KiB). The sort indices of a library of
// 100 000 tracks take a few MB each; SQLite's default of 2 MB would let scrolling read them again.
constexpr int kListCacheKiB = 32 * 1024;

}  // namespace

int ListConnection::Open(const std::string& path, std::string* error) {
    const int status = connection_.Open(path, error);
    if (status != 0) return status;
    const SqlText pragma(sqlite3_mprintf("PRAGMA cache_size = %d;", -kListCacheKiB));
    Execute(connection_.get(), pragma.get());
    return 0;
}

MediaSource::MediaSource(ListConnection* connection, Library* library, SourceList* owner)
    : connection_(Ref<ListConnection>::Share(connection)), library_(Ref<Library>::Share(library)), owner_(owner) {}

MediaSource::~MediaSource() = default;

int MediaSource::LoadFromRow(sqlite3_stmt* statement) {
    if (!statement || sqlite3_column_count(statement) < 4) return 4;
    key_ = sqlite3_column_int64(statement, 0);
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    SetName(name ? name : "");
    kind_ = sqlite3_column_int(statement, 2);
    const auto* path = reinterpret_cast<const char*>(sqlite3_column_text(statement, 3));
    path_ = path ? path : "";
    return 0;
}

int MediaSource::OpenList(TrackList** out) {
    if (!out) return 4;
    *out = nullptr;
    if (kind_ == kSourceKindLibrary) {
        auto* list = new LibraryList;
        list->Load(this);
        *out = list;
        return 0;
    }
    if (kind_ == kSourceKindAudioCd) {
        // A disc source's name is the decimal key of its adsplaylists row; anything else names no
        // disc.
        const std::string name = GetName();
        std::int64_t key = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), key);
        if (error != std::errc() || end != name.data() + name.size() || key <= 0) return 1;
        auto* list = new DiscList;
        list->Load(this, key);
        *out = list;
        return 0;
    }
    return 1;
}

void MediaSource::Announce(Word code, Word value, Word extra) {
    if (owner_) owner_->Broadcast(code, value, extra);
}

}  // namespace tavu::library
