// FileTags: what a track record takes from the tags of a FLAC or Windows Media file (Vorbis
// comments, ASF attributes), read with TagLib's generic tag interface, and the stream's bit rate.
//
// The file is opened read-only and nothing is ever written to it. Texts are made valid UTF-8 and
// cut to the record's field sizes without splitting a character.
//
// Threads: any; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavu::library {

struct FileTagFields {
    std::optional<std::string> title;  // nullopt when the file has no readable title
    std::string artist;
    std::string album;
    std::string genre;
    std::int32_t year = 0;
    std::int32_t trackNumber = 0;
    std::int32_t bitRate = 0;  // bits per second; 0 when TagLib cannot tell
};

// Reads the tags of the file at path into out. Returns false when TagLib cannot open the file as
// one it knows; a file without tags is not a failure.
bool ReadFileTags(const std::string& path, FileTagFields& out);

}  // namespace tavu::library
