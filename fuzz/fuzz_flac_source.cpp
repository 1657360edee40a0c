// libFuzzer target: any bytes as a .flac file through the FLAC source.
#include "FuzzInput.h"
#include "sources/FlacSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tavu::FlacSource source;
    const std::string& path = tavu::fuzz::WriteInput(data, size, ".flac");
    tavu::fuzz::Exercise(source, path, data, size);
    return 0;
}
