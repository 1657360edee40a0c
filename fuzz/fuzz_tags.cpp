// libFuzzer target: a file's tags as the library reads them when it adds a track: ID3 tags of an
// .mp3 (through TagLib and our own frame-text decoding), Vorbis comments of a .flac, ASF
// attributes of a .wma. The first byte picks the extension; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzInput.h"
#include "library/FileTags.h"
#include "library/Id3Text.h"
#include "library/Mp3Tags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t pick = data[0] % 3;
    ++data;
    --size;
    if (pick == 0) {
        const std::string& path = tavu::fuzz::WriteInput(data, size, ".mp3");
        tavu::library::Mp3TagFields fields;
        tavu::library::ReadMp3Tags(path, fields);
        tavu::library::ReadTagSizes(path);
        // The frame-text decoder and the small parsers see any bytes a tag frame can hold.
        const std::string text = tavu::library::DecodeId3TextFrame(data, size);
        tavu::library::GenreFromTcon(text);
        std::int32_t number = 0;
        std::int32_t total = 0;
        tavu::library::SplitNumberAndTotal(text, number, total);
    } else {
        const std::string& path = tavu::fuzz::WriteInput(data, size, pick == 1 ? ".flac" : ".wma");
        tavu::library::FileTagFields fields;
        tavu::library::ReadFileTags(path, fields);
    }
    return 0;
}
