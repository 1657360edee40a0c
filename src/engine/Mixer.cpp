#include "engine/Mixer.h"

namespace tavu {

Mixer::Mixer(int senderId) : Notifier(senderId) {}

int Mixer::SetChannelInput(int strip, ChannelProcessor* input) {
    if (strip < 1 || strip > kStripCount) return 0;
    inputs_[strip - 1] = input;
    return 1;
}

ChannelProcessor* Mixer::GetChannelInput(int strip) const {
    return strip >= 1 && strip <= kStripCount ? inputs_[strip - 1] : nullptr;
}

void Mixer::Handle(Word kind, Word code, Word value) {
    if (kind == 0) Broadcast(2, 0, 0);  // tick acknowledged
}

}  // namespace tavu
