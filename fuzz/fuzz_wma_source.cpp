// libFuzzer target: any bytes as a .wma file through the WMA source and its plug-in (the copy of
// libvexilwma.so beside this program, instrumented like the sources). Random bytes rarely pass
// the ASF header; start from a corpus of small files made by ffmpeg, for example
//   ffmpeg -f lavfi -i sine=duration=1 -c:a wmav2 corpus/sine.wma
#include "FuzzInput.h"
#include "sources/WmaSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static tavu::WmaSource source;
    const std::string& path = tavu::fuzz::WriteInput(data, size, ".wma");
    tavu::fuzz::Exercise(source, path, data, size);
    return 0;
}
