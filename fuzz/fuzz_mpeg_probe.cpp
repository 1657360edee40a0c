// libFuzzer target: any bytes as an .mp3 file opened the way the library probes a file: tags
// before and after the audio, the first frame, the Info frame and the frame index, no decoding.
#include "FuzzInput.h"
#include "sources/MpegSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tavu::MpegSource source;  // never configured: Open stops after the index
    const std::string& path = tavu::fuzz::WriteInput(data, size, ".mp3");
    tavu::fuzz::Probe(source, path, data, size);
    return 0;
}
