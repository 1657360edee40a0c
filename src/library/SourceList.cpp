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
    if (library == nullptr) return library_ != nullptr ? kStatusFailed : kStatusBadArgument;
    return Open(library, library->GetPath());
}

int SourceList::Open(Library* library, const std::string& path) {
    if (library_ != nullptr) return kStatusFailed;
    if (library == nullptr) return kStatusBadArgument;
    auto* connection = new ListConnection;
    if (connection->Open(path) != 0) {
        connection->Release();
        return kStatusFailed;
    }
    connection_ = connection;
    library->AddRef();
    library_ = library;
    return kStatusOk;
}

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

void SourceList::Close() {
    if (library_ == nullptr) return;
    ClearLists();
    connection_->Release();
    connection_ = nullptr;
    library_->Release();
    library_ = nullptr;
}

int SourceList::Reload() {
    if (currentList_) currentList_->Release();
    currentList_ = nullptr;
    Broadcast(kReloadStarted, 0, 0);
    ClearLists();
    if (!connection_) return kStatusFailed;

    library::Statement statement;
    const library::SqlText sql(sqlite3_mprintf("SELECT * FROM %q;", library::kSourcesTable));
    if (statement.Prepare(connection_->get(), sql.get()) == SQLITE_OK) {
        while (statement.Step() == SQLITE_ROW) {
            auto* source = new MediaSource(connection_, library_, this);
            TrackList* list = nullptr;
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
    if (lists_.empty()) return kStatusFailed;
    SetCurrentList(lists_.front());
    return kStatusOk;
}

int SourceList::GetCurrentTrack(RefObject** out) {
    if (out == nullptr) return kStatusBadArgument;
    *out = nullptr;
    if (!currentList_ || currentTrackIndex_ < 0) return kStatusNothingThere;
    library::TrackRecord* record = nullptr;
    if (currentList_->TrackRecordAt(&record, currentTrackIndex_) != 0 || !record) return kStatusNothingThere;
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
    list->AddRef();
    if (currentList_) currentList_->Release();
    currentList_ = list;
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

void SourceList::Handle(Word kind, Word code, Word value) {
    switch (kind) {
        case kReloadRequest:
            Reload();
            break;
        case kSetCurrentListRequest:
            SetCurrentList(WordToPointer<TrackList>(code));
            break;
        case kSetCurrentTrackRequest:
            // Any negative index means no track is picked.
            currentTrackIndex_ = code < 0 ? -1 : static_cast<std::int64_t>(code);
            Broadcast(kCurrentTrackChanged, code, 0);
            break;
        default:
            break;
    }
}

}  // namespace tavu
