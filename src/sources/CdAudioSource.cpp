#include "sources/CdAudioSource.h"

namespace tavu {

int CdAudioSource::Open(const char* path, int flag) {
    ResetState();
    return 0;
}

void CdAudioSource::Close() { ResetState(); }

}  // namespace tavu
