#include "sources/WmaSource.h"

namespace tavu {

bool WmaPluginUsable() { return false; }

int WmaSource::Open(const char* path, int flag) {
    ResetState();
    return 0;
}

void WmaSource::Close() { ResetState(); }

}  // namespace tavu
