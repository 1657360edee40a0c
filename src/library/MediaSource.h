// MediaSource: one row of the sources table (the library, or an audio disc in a drive) and the
// track list opened from it.
//
// A source carries what its lists need to run queries and requests: the SourceList's read
// connection (shared, see ListConnection) and the Library that serves writes. It also knows its
// SourceList, so that list changes (sort, filter) are announced by the SourceList's broadcasts;
// that link is cleared when the SourceList closes, after which the list still answers queries but
// announces nothing.
//
// Threads: the thread of the SourceList that made it (the GUI thread for the Engine's, the
// controller's thread for the controller's). Ownership: reference-counted; the SourceList's
// collection and every list opened from the source hold references.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "core/Notifier.h"
#include "core/RefObject.h"
#include "library/LibraryConnection.h"
#include "library/NamedObject.h"

namespace tavu {
class Library;
class SourceList;
}  // namespace tavu

namespace tavu::library {

class TrackList;

// The SourceList's connection on the library file, shared with its sources and lists so that a
// list (or a record read from it) held after the SourceList closed never reads through a closed
// handle. Used on the SourceList's thread only.
class ListConnection : public RefObject {
public:
    // Opens the connection (busy timeout 5000 ms) and gives it a larger page cache, so that the
    // sort indices stay in memory while the user scrolls. 0, or the LibraryConnection status.
    int Open(const std::string& path, std::string* error = nullptr);
    sqlite3* get() const { return connection_.get(); }

private:
    ~ListConnection() override = default;
    LibraryConnection connection_;
};

class MediaSource : public NamedObject {
public:
    MediaSource(ListConnection* connection, Library* library, SourceList* owner);

    std::int64_t GetKey() const { return key_; }
    int GetKind() const { return kind_; }  // kSourceKindLibrary or kSourceKindAudioCd
    const std::string& GetPath() const { return path_; }

    // Reads a "SELECT *" row of sources: Key 0, Name 1, Kind 2, Path 3. Returns 0, 4 for a row
    // with fewer columns.
    int LoadFromRow(sqlite3_stmt* statement);
    // Makes and loads the list of the source: a LibraryList for the library, a DiscList for a disc
    // (whose key is the number in the source's name). 0 with one reference in *out; 1 when the
    // source's kind has no list or a disc source's name is not a disc key; 4 for a null out.
    int OpenList(TrackList** out);

    // What the lists use.
    sqlite3* Connection() const { return connection_ ? connection_->get() : nullptr; }
    Library* GetLibrary() const { return library_.get(); }
    // Broadcasts a list change through the SourceList, when it is still open.
    void Announce(Word code, Word value, Word extra);
    // Cut by the SourceList when it closes.
    void DetachOwner() { owner_ = nullptr; }

private:
    ~MediaSource() override;

    std::int64_t key_ = 0;
    int kind_ = 0;
    std::string path_;
    Ref<ListConnection> connection_;
    Ref<Library> library_;
    SourceList* owner_;  // not owned; null once the SourceList closed
};

}  // namespace tavu::library
