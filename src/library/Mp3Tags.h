// Mp3Tags: reads what a track record takes from the tags of an MPEG audio file, with TagLib.
//
// The file is opened read-only and nothing is ever written to it. The ID3v2 tag is read first; an
// ID3v1 tag at the end supplies the fields the ID3v2 tag lacks (or all of them when there is no
// ID3v2 tag). TagLib finds the tags and frames; the text frames are decoded here from their bytes
// (Id3Text), keeping whatever characters are readable, and cut to the record's field sizes without
// splitting a character. A frame with nothing readable counts as missing: the ID3v1 tag fills the
// field, and a track without any title is named after its file.
//
// Threads: any; no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavu::library {

struct Mp3TagFields {
    // "v2.2", "v2.3", "v2.4" after the ID3v2 tag's version, "Unknown" for another version, "None"
    // when the file has no ID3v2 tag.
    std::string id3Tag = "None";
    // TIT2; nullopt when neither tag has a readable title (the record then takes the file name).
    std::optional<std::string> title;
    std::string artist;   // TPE1
    std::string album;    // TALB
    std::string genre;    // TCON, "(n)" with n from 0 to 147 given as the genre's name
    std::string encoder;  // TENC
    std::optional<std::int32_t> playCount;  // PCNT
    std::int32_t year = 0;                  // TYER (TDRC in ID3v2.4): its first four characters
    std::int32_t trackNumber = 0;           // TRCK "n/total"
    std::int32_t trackTotal = 0;
    std::optional<std::int32_t> discNumber;  // TPOS "n/total"; nullopt when missing
    std::optional<std::int32_t> discTotal;
};

// Reads the tags of the file at path into out (which starts from its defaults). Returns false when
// the file cannot be opened for reading; a file without tags is not a failure.
bool ReadMp3Tags(const std::string& path, Mp3TagFields& out);

// Bytes taken by tags before the audio (ID3v2) and after it (APE and ID3v1).
struct TagSizes {
    std::int64_t before = 0;
    std::int64_t after = 0;
};
std::optional<TagSizes> ReadTagSizes(const std::string& path);

// Helpers of the tag rules, exposed for tests.
// "(n)..." with n from 0 to 147 gives the genre's name; any other text stays as it is.
std::string GenreFromTcon(const std::string& text);
// Splits "n/total" (at most 20 characters read); a missing or non-numeric part gives 0.
void SplitNumberAndTotal(const std::string& text, std::int32_t& number, std::int32_t& total);

}  // namespace tavu::library
