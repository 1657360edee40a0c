// libFuzzer target: any bytes as an .mp3 file through the MPEG source.
#include "FuzzInput.h"
#include "sources/MpegSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tavu::MpegSource source;
    const std::string& path = tavu::fuzz::WriteInput(data, size, ".mp3");
    tavu::fuzz::Exercise(source, path, data, size);
    return 0;
}
