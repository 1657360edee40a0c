// RenderedTime: the decks' millisecond clock while rendering offline, which follows the audio
// rendered so far rather than the wall clock. Set by the rendering thread, read by the decks'.
#pragma once

#include <atomic>
#include <cstdint>

namespace tavu::tool {

struct RenderedTime {
    std::atomic<std::int64_t> ms{0};
    static std::int64_t Read(void* context) { return static_cast<RenderedTime*>(context)->ms.load(); }
};

}  // namespace tavu::tool
