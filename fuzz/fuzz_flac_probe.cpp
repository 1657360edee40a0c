// libFuzzer target: any bytes as a .flac file opened the way the library probes a file: the
// metadata blocks and the search for the stream's end, no decoding.
#include "FuzzInput.h"
#include "sources/FlacSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tavu::FlacSource source;  // never configured: Open stops after the metadata
    const std::string& path = tavu::fuzz::WriteInput(data, size, ".flac");
    tavu::fuzz::Probe(source, path, data, size);
    return 0;
}
