/*
 * Implements SourceList, which owns one reference each to a ListConnection, the Library, every
 * MediaSource and TrackList of the last Reload, and the current list. Open must come before
 * Reload, because Reload builds its lists on the connection and Library that Open stored. Reload
 * replaces the whole collection and keeps the user's place by finding the new list that Equals the
 * old one. The picked track is held only as a key and turned into a row with IndexOfKey each time
 * it is asked for. Handle turns posted requests into Reload, SetCurrentList and PickTrackKey
 * calls.
 */
#include "library/SourceList.h"

#include <new>

#include "core/Message.h"
#include "library/Library.h"
#include "library/LibraryConnection.h"
#include "library/LibrarySchema.h"
#include "library/MediaSource.h"
#include "library/TrackList.h"

namespace tavu {

using library::ListConnection;
using library::MediaSource;
using library::TrackList;

int CreateSourceList(int senderId, SourceList** out) {
    if (out == nullptr) return kStatusBadArgument;
    *out = new (std::nothrow) SourceList(senderId);
    return *out ? kStatusOk : kStatusOutOfMemory;
}

SourceList::~SourceList() { Close(); }

int SourceList::Open(Library* library) {
    // The already-open check comes first, so a null library on an open SourceList gives
    // kStatusFailed, as the other overload does.
    if (library == nullptr) return library_ != nullptr ? kStatusFailed : kStatusBadArgument;
    return Open(library, library->GetPath());
}

int SourceList::Open(Library* library, const std::string& path) {
    if (library_ != nullptr) return kStatusFailed;
    if (library == nullptr) return kStatusBadArgument;
    auto* connection = new ListConnection;
    // On failure the new connection's reference is given back and library_ stays null, so IsOpen
    // stays false.
    if (connection->Open(path) != 0) {
        connection->Release();
        return kStatusFailed;
    }
    connection_ = connection;
    library->AddRef();
    library_ = library;
    return kStatusOk;
}

// Called by Close and Reload; the current list is released here too, so callers that want to keep
// it must take it out of currentList_ first.
void SourceList::ClearLists() {
    if (currentList_) currentList_->Release();
    currentList_ = nullptr;
    for (TrackList* list : lists_) list->Release();
    lists_.clear();
    // Lists still held elsewhere keep their source; it no longer speaks for this SourceList.
    for (MediaSource* source : sources_) {
        source->DetachOwner();
        source->Release();
    }
    sources_.clear();
}

// library_ doubles as the open flag, so a second Close does nothing.
void SourceList::Close() {
    if (library_ == nullptr) return;
    ClearLists();
    connection_->Release();
    connection_ = nullptr;
    library_->Release();
    library_ = nullptr;
}

int SourceList::Reload() {
    // What to keep: the current list, found again by kind and key among the new ones.
    Ref<TrackList> previous = Ref<TrackList>::Adopt(currentList_);
    currentList_ = nullptr;
    Broadcast(kReloadStarted, 0, 0);
    ClearLists();
    // On a closed SourceList the collection has already been cleared and 999 broadcast; the picked
    // key is left as it was.
    if (!connection_) return kStatusFailed;

    library::Statement statement;
    const library::SqlText sql(sqlite3_mprintf("SELECT * FROM %q;", library::kSourcesTable));
    if (statement.Prepare(connection_->get(), sql.get()) == SQLITE_OK) {
        while (statement.Step() == SQLITE_ROW) {
            auto* source = new MediaSource(connection_, library_, this);
            TrackList* list = nullptr;
            // A row that cannot be loaded or has no list is skipped without a broadcast; its owner
            // link is cut before it is released.
            if (source->LoadFromRow(statement.get()) != 0 || source->OpenList(&list) != 0) {
                source->DetachOwner();
                source->Release();
                continue;
            }
            sources_.push_back(source);
            lists_.push_back(list);
            Broadcast(kListAdded, PointerToWord(list), 0);
        }
    }
    // With no list there is no current list, so the picked key is dropped too.
    if (lists_.empty()) {
        currentTrackKey_ = -1;
        return kStatusFailed;
    }
    TrackList* next = lists_.front();
    // Scans every list, so if several Equal the old one, the last of them wins; the first list is
    // the fallback.
    for (TrackList* list : lists_)
        if (previous && previous->Equals(list)) next = list;
    // currentList_ is null here, so SetCurrentList always broadcasts 1001 and resets the key; the
    // key is saved and put back afterwards so the picked track survives the reload.
    if (previous && previous->Equals(next)) {
        next->SetFilter(previous->GetFilter());
        const std::int64_t key = currentTrackKey_;
        SetCurrentList(next);
        currentTrackKey_ = key;
    } else {
        SetCurrentList(next);
    }
    return kStatusOk;
}

std::int64_t SourceList::GetCurrentTrackIndex() const {
    if (!currentList_ || currentTrackKey_ < 0) return -1;
    return currentList_->IndexOfKey(currentTrackKey_);
}

int SourceList::GetCurrentTrack(RefObject** out) {
    if (out == nullptr) return kStatusBadArgument;
    *out = nullptr;
    const std::int64_t index = GetCurrentTrackIndex();
    if (index < 0) return kStatusNothingThere;
    library::TrackRecord* record = nullptr;
    // The index and the record are two separate lookups; the key check below catches a row that
    // moved between them.
    if (currentList_->TrackRecordAt(&record, index) != 0 || !record) return kStatusNothingThere;
    if (record->GetKey() != currentTrackKey_) {
        // Only a write between the two lookups moves the row; never hand out another track.
        record->Release();
        return kStatusNothingThere;
    }
    *out = record;
    return kStatusOk;
}

int SourceList::GetCurrentList(TrackList** out) const {
    if (out == nullptr) return kStatusBadArgument;
    *out = currentList_;
    if (!currentList_) return kStatusNothingThere;
    currentList_->AddRef();
    return kStatusOk;
}

int SourceList::SetCurrentList(TrackList* list) {
    if (list == nullptr) return kStatusBadArgument;
    if (currentList_ && currentList_->Equals(list)) return kStatusOk;
    // The new reference is taken before the old one is given up.
    list->AddRef();
    if (currentList_) currentList_->Release();
    currentList_ = list;
    // A key names a track of one list.
    currentTrackKey_ = -1;
    Broadcast(kCurrentListChanged, PointerToWord(list), 0);
    return kStatusOk;
}

int SourceList::GetList(int index, TrackList** out) const {
    if (out == nullptr) return kStatusBadArgument;
    *out = nullptr;
    if (index < 0 || index >= GetListCount()) return kStatusBadArgument;
    *out = lists_[static_cast<std::size_t>(index)];
    (*out)->AddRef();
    return kStatusOk;
}

void SourceList::PickTrackKey(std::int64_t key) {
    currentTrackKey_ = key;
    // Broadcasts the track's row in the current list, not its key; it is -1 when the key is -1 or
    // the list does not show the track.
    Broadcast(kCurrentTrackChanged, static_cast<Word>(GetCurrentTrackIndex()), 0);
}

// code carries the request's argument; value is not used by any request.
void SourceList::Handle(Word kind, Word code, Word value) {
    switch (kind) {
        case kReloadRequest:
            Reload();
            break;
        case kSetCurrentListRequest:
            SetCurrentList(WordToPointer<TrackList>(code));
            break;
        case kSetCurrentTrackRequest: {
            // The track at that row now; any negative index means no track is picked.
            std::vector<std::int64_t> keys;
            // Reads the single key at row code; a negative row, no current list or a failed read
            // all clear the pick.
            if (code >= 0 && currentList_ && currentList_->ReadKeys(static_cast<std::int64_t>(code), 1, &keys) == 0)
                PickTrackKey(keys.front());
            else
                PickTrackKey(-1);
            break;
        }
        case kSetCurrentTrackKeyRequest:
            PickTrackKey(code < 0 ? -1 : static_cast<std::int64_t>(code));
            break;
        default:
            break;
    }
}

}  // namespace tavu
