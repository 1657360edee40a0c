// Files the library tests make: byte helpers, hand-built ID3 tags, WAV files and MP3 audio.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavu::library::test {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text);
void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

// A text frame body: encoding byte followed by the text bytes as given.
Bytes TextFrameBody(std::uint8_t encoding, const Bytes& text);
Bytes Latin1Frame(const std::string& text);  // encoding 0
// One ID3v2 frame with id and body for tag version major (2, 3 or 4).
Bytes Id3v2Frame(int major, const std::string& id, const Bytes& body);
// A whole ID3v2 tag of version major holding the frames.
Bytes Id3v2Tag(int major, const std::vector<Bytes>& frames);
// A 128-byte ID3v1.1 tag.
Bytes Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
               const std::string& year, int track, int genre);

// A 16-bit PCM WAV file of the given rate, channels and frames (a quiet ramp).
void WriteWav(const std::string& path, int sampleRate, int channels, int frames);

// A WAV file whose real path is longer than the system can open (PATH_MAX), reached from folder
// by a short path through two symbolic links: folder/short/link/song.wav. Removes the deep part
// when it goes, which a temporary folder's removal cannot reach.
class FileBeyondPathMax {
public:
    explicit FileBeyondPathMax(const std::string& folder);
    ~FileBeyondPathMax();
    FileBeyondPathMax(const FileBeyondPathMax&) = delete;
    FileBeyondPathMax& operator=(const FileBeyondPathMax&) = delete;

    bool Made() const { return made_; }
    const std::string& ShortPath() const { return shortPath_; }
    // The length of the file's real path.
    std::size_t RealPathLength() const { return realLength_; }
    // An open descriptor of the folder that holds the file, and that folder's name.
    int FileFolder() const { return folders_.empty() ? -1 : folders_.back(); }
    std::string InnermostName() const;

private:
    std::vector<int> folders_;  // the levels below the link, outermost first
    std::string shortPath_;
    std::size_t realLength_ = 0;
    bool made_ = false;
};

// One second of MP3 audio without tags, made once per test program with ffmpeg; empty when ffmpeg
// is not there.
const Bytes& Mp3AudioWithoutTags();

}  // namespace tavu::library::test
