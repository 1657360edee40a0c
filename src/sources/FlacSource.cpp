#include "sources/FlacSource.h"

namespace tavu {

int FlacSource::Open(const char* path, int flag) {
    ResetState();
    return 0;
}

void FlacSource::Close() { ResetState(); }

}  // namespace tavu
