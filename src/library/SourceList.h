// SourceList: the browsable lists of the library, one per media source (the library list, and one
// disc list per audio disc in a drive, in the order of the sources table), and the list and track
// the user has picked in them.
//
// The picked track is kept by its key, not by its row: saves reorder a sorted list at any time (a
// deck load stamps Date Modified, a play counts), and a row number would then name another track.
// Its index is looked up in the list's present order and filter whenever it is asked for.
//
// A reference-counted component with its own sender id (4 for the Engine's, 7 for the
// controller's) and its own read connection on the library file; its Post is handled at once on
// the posting thread. Requests: 999 Reload; 1000 SetCurrentList(list); 1001 pick track index a.
// 1002 pick the track with key a (-1: none).
// Broadcasts: 999 reloading started; 1000 a list was added (list); 1001 the current list changed
// (list); 1002 a list's sort changed (sort, sortOrder); 1003 a list's filter changed (list, text
// valid during the call); 1004 the current track index changed (index).
//
// The current track is the picked track while the current list still shows it (GetCurrentTrack,
// which the Engine uses when a deck's load control is pressed). Picking another list drops it.
//
// Threads: one thread, the one that opened it (the Engine's GUI thread for the Engine's). Owned
// through references; never deleted directly. Lists and records handed out stay usable after Close
// (they keep the connection alive) but announce nothing any more.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Notifier.h"
#include "core/RefObject.h"

namespace tavu {

class Library;

namespace library {
class ListConnection;
class MediaSource;
class TrackList;
}  // namespace library

class SourceList : public RefObject, public Notifier {
public:
    static constexpr Word kReloadRequest = 999;
    static constexpr Word kSetCurrentListRequest = 1000;
    static constexpr Word kSetCurrentTrackRequest = 1001;
    static constexpr Word kSetCurrentTrackKeyRequest = 1002;

    static constexpr Word kReloadStarted = 999;
    static constexpr Word kListAdded = 1000;
    static constexpr Word kCurrentListChanged = 1001;
    static constexpr Word kSortChanged = 1002;
    static constexpr Word kFilterChanged = 1003;
    static constexpr Word kCurrentTrackChanged = 1004;

    // Opens the SourceList's connection on the library's file and keeps a reference to the
    // library. The collection stays empty until the first Reload. 0 opened, 1 already open or the
    // file cannot be opened, 4 no library.
    virtual int Open(Library* library);
    // The same on the library file at path (for users that open the lists before, or without,
    // opening the Library itself, such as tests and tools).
    int Open(Library* library, const std::string& path);
    // Closes the connection (once no list holds it) and gives back the lists and the library. Safe
    // when not open.
    virtual void Close();
    bool IsOpen() const { return library_ != nullptr; }

    // Reads the sources table anew: every list is replaced by a new one (broadcast 999, then 1000
    // per list). The new list that Equals the current one becomes current with its filter and
    // picked track (a refresh after a disc event must not throw the user back to the library);
    // when that list is gone, the first becomes current (1001). 0, or 1 when there is no list.
    int Reload();

    // The picked track's index in the current list's present order and filter; -1 when none is
    // picked or the list does not show it (any more).
    virtual std::int64_t GetCurrentTrackIndex() const;
    // The picked track's key; -1 when none.
    std::int64_t GetCurrentTrackKey() const { return currentTrackKey_; }
    // The picked track of the current list, loaded in full, with a reference for the caller:
    // 0 found, 4 null `out`, 5 no current list or no track there.
    virtual int GetCurrentTrack(RefObject** out);
    // The current list with a reference: 0, 4 null `out`, 5 none.
    int GetCurrentList(library::TrackList** out) const;
    // Makes list current and broadcasts 1001, unless it Equals the current one. 0, 4 for null.
    int SetCurrentList(library::TrackList* list);

    // The lists of the last Reload, in sources order.
    int GetListCount() const { return static_cast<int>(lists_.size()); }
    // List number index with a reference: 0, 4 null `out` or no such list.
    int GetList(int index, library::TrackList** out) const;

protected:
    ~SourceList() override;
    void Handle(Word kind, Word code, Word value) override;

private:
    friend int CreateSourceList(int senderId, SourceList** out);
    explicit SourceList(int senderId) : Notifier(senderId) {}

    void ClearLists();
    void PickTrackKey(std::int64_t key);

    Library* library_ = nullptr;                   // one reference while open
    library::ListConnection* connection_ = nullptr;  // one reference while open
    std::vector<library::MediaSource*> sources_;   // one reference each
    std::vector<library::TrackList*> lists_;       // one reference each
    library::TrackList* currentList_ = nullptr;    // one reference
    std::int64_t currentTrackKey_ = -1;  // the picked track; -1 none
};

// Makes a SourceList holding one reference for the caller: 0 made, 2 out of memory, 4 null `out`.
int CreateSourceList(int senderId, SourceList** out);

}  // namespace tavu
