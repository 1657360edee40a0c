/*
 * Each helper wraps the caller's data in a counted carrier object and posts it to the Library
 * under the request's code.
 */
#include "library/LibraryRequests.h"

namespace tavu {

void RequestAddPaths(Notifier& library, std::vector<std::string> paths) {
    library.Post(kRequestAddPaths, PointerToWord(new PathList(std::move(paths))), 0);
}

void RequestRemoveTracks(Notifier& library, RefObject* list, std::vector<std::int64_t> keys) {
    // The caller keeps its own reference; the one taken here travels with the request.
    if (list) list->AddRef();
    library.Post(kRequestRemoveTracks, PointerToWord(list), PointerToWord(new KeyList(std::move(keys))));
}

void RequestSaveTracks(Notifier& library, std::vector<Ref<library::TrackRecord>> records) {
    library.Post(kRequestSaveTracks, PointerToWord(new RecordList(std::move(records))), 0);
}

void RequestSaveList(Notifier& library, RefObject* list) {
    if (!list) return;
    list->AddRef();
    library.Post(kRequestSaveList, PointerToWord(list), 0);
}

}  // namespace tavu
