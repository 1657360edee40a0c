#include "library/SourceList.h"

#include <new>

#include "core/Message.h"
#include "library/Library.h"

namespace tavu {

int CreateSourceList(int senderId, SourceList** out) {
    if (out == nullptr) return kStatusBadArgument;
    *out = new (std::nothrow) SourceList(senderId);
    return *out ? kStatusOk : kStatusOutOfMemory;
}

SourceList::~SourceList() { Close(); }

int SourceList::Open(Library* library) {
    if (library_ != nullptr) return kStatusFailed;
    if (library == nullptr) return kStatusBadArgument;
    library->AddRef();
    library_ = library;
    return kStatusOk;
}

void SourceList::Close() {
    if (library_ == nullptr) return;
    library_->Release();
    library_ = nullptr;
}

int SourceList::GetCurrentTrack(RefObject** out) {
    if (out == nullptr) return kStatusBadArgument;
    *out = nullptr;
    return kStatusNothingThere;
}

}  // namespace tavu
