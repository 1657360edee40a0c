#include "library/AudioProperties.h"

#include <memory>

#include "sources/MpegSource.h"
#include "sources/MultiFormatSource.h"
#include "sources/SourceKind.h"

namespace tavu::library {

// Only the decoder the extension selects is made, and it is not configured: reading properties
// decodes no audio, so none of the playback buffers (conversion, frame and ring buffers of every
// family) are needed. The rules are MultiFormatSource::Open's: the same decoder, the same refusals.
bool ReadAudioProperties(const std::string& path, int openFlag, AudioProperties& out, std::string* reason) {
    out = AudioProperties{};
    std::string why;
    bool opened = false;
    if (path.size() < 4) {
        why = "the path is too short to name an audio file";
    } else if (std::unique_ptr<AudioSource> source = NewDecoder(KindFromPath(path.c_str())); source == nullptr) {
        why = NoDecoderReason(path.c_str());
    } else {
        opened = source->Open(path.c_str(), openFlag) == 1;
        if (opened && source->GetSampleRate() <= 0) {
            opened = false;
            why = "the file states no sample rate";
        } else if (opened) {
            out.sampleRate = source->GetSampleRate();
            out.length = source->GetLength();
            out.channels = source->GetChannels();
            if (const auto* mpeg = dynamic_cast<const MpegSource*>(source.get())) {
                out.bitRate = mpeg->GetBitRate();
                out.isMp3Pro = mpeg->IsMp3Pro() != 0;
            }
            out.kindText = source->GetKindText();
            out.formatText = source->GetFormatText();
        } else {
            why = source->GetOpenError();
        }
        source->Close();
    }
    if (reason != nullptr) *reason = opened ? std::string() : why;
    return opened;
}

int SourceKindOfPath(const std::string& path) { return static_cast<int>(KindFromPath(path.c_str())); }

}  // namespace tavu::library
