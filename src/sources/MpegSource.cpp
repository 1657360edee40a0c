#include "sources/MpegSource.h"

namespace tavu {

int MpegSource::Open(const char* path, int flag) {
    ResetState();
    return 0;
}

void MpegSource::Close() { ResetState(); }

}  // namespace tavu
