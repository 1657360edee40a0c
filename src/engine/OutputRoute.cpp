#include "engine/OutputRoute.h"

namespace tavu {

std::optional<OutputRoute> OutputRoute::FromWord(Word word) {
    // Settings store "No Connection" as 65535; a caller may also send it as a signed -1. Any other
    // value outside 32 bits is refused rather than cut down to its low bits.
    if (word == -1) return NoConnection();
    if (word < 0 || word > static_cast<Word>(UINT32_MAX)) return std::nullopt;
    const OutputRoute route = Unpack(static_cast<std::uint32_t>(word));
    if (route.device == -1) return NoConnection();
    if (route.device != 0) return std::nullopt;
    if (route.firstChannel < 1 || route.firstChannel > 32) return std::nullopt;
    if (route.channelCount != 1 && route.channelCount != 2) return std::nullopt;
    return route;
}

bool RoutesCollide(const OutputRoute& existing, const OutputRoute& incoming) {
    if (!existing.IsConnected() || !incoming.IsConnected()) return false;
    if (existing.device != incoming.device) return false;
    if (existing.firstChannel == incoming.firstChannel) return true;
    if (existing.channelCount == 2 && existing.firstChannel + 1 == incoming.firstChannel) return true;
    return incoming.channelCount == 2 && incoming.firstChannel + 1 == existing.firstChannel;
}

}  // namespace tavu
