#include "library/Library.h"

#include <new>

#include "core/Message.h"

namespace tavu {

int CreateLibrary(int senderId, Library** out) {
    if (out == nullptr) return kStatusBadArgument;
    *out = new (std::nothrow) Library(senderId);
    return *out ? kStatusOk : kStatusOutOfMemory;
}

int Library::Open(const std::string& path) {
    if (open_) return kStatusFailed;
    if (path.empty()) return kStatusBadArgument;
    path_ = path;
    open_ = true;
    return kStatusOk;
}

void Library::Close() { open_ = false; }

}  // namespace tavu
