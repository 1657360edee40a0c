/*
 * Builds test inputs as raw bytes and files: byte I/O helpers, ID3v2 frames and tags, ID3v1 tags,
 * 16-bit PCM WAV files, an untagged MP3 made by ffmpeg, and a WAV whose full path exceeds the
 * system path limit. The tag builders compose: TextFrameBody or Latin1Frame make a frame body,
 * Id3v2Frame wraps it with an id and size, and Id3v2Tag joins frames behind a tag header.
 * FileBeyondPathMax holds directory descriptors open from construction to destruction, so the file
 * it places can be created and removed even though no single path reaches it.
 */
#include "LibraryTestFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/TempDir.h"

namespace tavu::library::test {

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty result, with no error reported.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first body byte is the ID3v2 text encoding, followed by the text as given, with no
// terminator added.
Bytes TextFrameBody(std::uint8_t encoding, const Bytes& text) {
    Bytes body{encoding};
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

// Encoding 0 is ISO-8859-1 in ID3v2, so each character of the text is stored as one byte.
Bytes Latin1Frame(const std::string& text) { return TextFrameBody(0, BytesOf(text)); }

namespace {
// Writes four bytes of 7 bits each with the top bit clear, as ID3v2 sizes require: 200 becomes 0,
// 0, 1, 0x48. Bits above the 28th are dropped.
void PutSynchsafe(Bytes& out, std::uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
}
void PutBigEndian(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// Copies at most size bytes of text and fills the rest with zeros, so a longer text is cut off.
void PutField(Bytes& out, const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}
}  // namespace

Bytes Id3v2Frame(int major, const std::string& id, const Bytes& body) {
    Bytes frame(id.begin(), id.end());
    const auto size = static_cast<std::uint32_t>(body.size());
    // ID3v2.2 frames carry a 3-byte size and no flags. Version 4 stores the size synchsafe and
    // version 3 stores it as a plain 4-byte number, both followed by two zero flag bytes. The id
    // is written as given, so its length must match the version.
    if (major == 2) {
        PutBigEndian(frame, size, 3);
    } else {
        if (major == 4) PutSynchsafe(frame, size);
        else PutBigEndian(frame, size, 4);
        frame.push_back(0);
        frame.push_back(0);
    }
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

Bytes Id3v2Tag(int major, const std::vector<Bytes>& frames) {
    Bytes content;
    for (const auto& frame : frames) content.insert(content.end(), frame.begin(), frame.end());
    content.resize(content.size() + 64, 0);  // padding, as taggers leave it
    // Header fields: major version, revision 0, and flags 0. The synchsafe size that follows
    // counts the frames plus padding, not this 10-byte header.
    Bytes tag{'I', 'D', '3', static_cast<std::uint8_t>(major), 0, 0};
    PutSynchsafe(tag, static_cast<std::uint32_t>(content.size()));
    tag.insert(tag.end(), content.begin(), content.end());
    return tag;
}

Bytes Id3v1Tag(const std::string& title, const std::string& artist, const std::string& album,
               const std::string& year, int track, int genre) {
    // The fields add up to 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes. The zero byte placed
    // before the track number marks the ID3v1.1 layout, and track and genre are cut to one byte.
    Bytes tag{'T', 'A', 'G'};
    PutField(tag, title, 30);
    PutField(tag, artist, 30);
    PutField(tag, album, 30);
    PutField(tag, year, 4);
    PutField(tag, "", 28);
    tag.push_back(0);
    tag.push_back(static_cast<std::uint8_t>(track));
    tag.push_back(static_cast<std::uint8_t>(genre));
    return tag;
}

void WriteWav(const std::string& path, int sampleRate, int channels, int frames) {
    // Each sample is 2 bytes, so 441 stereo frames give 1764 data bytes and a RIFF size of 36 +
    // 1764 = 1800.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * channels * 2);
    Bytes out = BytesOf("RIFF");
    const auto le = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    le(36 + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
    // fmt chunk of 16 bytes: PCM format 1, the channel count, the sample rate, the byte rate, the
    // block align, and 16 bits per sample.
    le(16, 4);
    le(1, 2);
    le(static_cast<std::uint32_t>(channels), 2);
    le(static_cast<std::uint32_t>(sampleRate), 4);
    le(static_cast<std::uint32_t>(sampleRate * channels * 2), 4);
    le(static_cast<std::uint32_t>(channels * 2), 2);
    le(16, 2);
    for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
    le(dataBytes, 4);
    // Samples run from -100 to 99 in a repeating ramp, and the cast through uint16 stores negative
    // values as two's complement.
    for (int i = 0; i < frames * channels; ++i) le(static_cast<std::uint32_t>(static_cast<std::uint16_t>(i % 200 - 100)), 2);
    WriteBytes(path, out);
}

const Bytes& Mp3AudioWithoutTags() {
    // Built once per process and kept. If ffmpeg fails, the empty result is also kept, so callers
    // must check for empty. The options leave out both ID3 tags and the Xing header, so the bytes
    // hold only audio frames.
    static const Bytes audio = [] {
        tavu::test::TempDir dir;
        const std::string path = dir.File("audio.mp3");
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 "
            "-ac 2 -ar 44100 -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_id3v1 0 -write_xing 0 '" +
            path + "'";
        if (std::system(command.c_str()) != 0) return Bytes{};
        return ReadBytes(path);
    }();
    return audio;
}

namespace {
const std::string kLongName(200, 'd');
// Each level adds 201 characters, so the outer part is about 2000 characters past the folder, and
// the 12 inner levels add about 2400 more, taking the full path past the limit.
constexpr int kOuterLevels = 10;  // folder/deep/ + 10 names: openable by path
constexpr int kInnerLevels = 12;  // 12 more below the link: only through descriptors
}  // namespace

FileBeyondPathMax::FileBeyondPathMax(const std::string& folder) {
    namespace fs = std::filesystem;
    fs::path outer = fs::path(folder) / "deep";
    std::string outerRelative = "deep";
    for (int i = 0; i < kOuterLevels; ++i) {
        outer /= kLongName;
        outerRelative += "/" + kLongName;
    }
    std::error_code error;
    fs::create_directories(outer, error);
    if (error) return;
    // The outer directory is still reachable by path, and from its descriptor each inner level is
    // created and opened relative to the previous one, never by full path.
    const int top = open(outer.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return;
    std::string innerRelative;
    int at = top;
    for (int i = 0; i < kInnerLevels; ++i) {
        if (mkdirat(at, kLongName.c_str(), 0755) != 0) break;
        const int next = openat(at, kLongName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0) break;
        folders_.push_back(next);
        at = next;
        innerRelative += (i ? "/" : "") + kLongName;
    }
    const std::string staging = (fs::path(folder) / "song.wav").string();
    WriteWav(staging, 44100, 2, 441);
    // The WAV is written at a short path and then moved into the innermost folder. made_ is true
    // only if every level, the move and both symlinks succeeded.
    made_ = static_cast<int>(folders_.size()) == kInnerLevels &&
            renameat(AT_FDCWD, staging.c_str(), FileFolder(), "song.wav") == 0 &&
            symlinkat(innerRelative.c_str(), top, "link") == 0 &&
            symlink(outerRelative.c_str(), (fs::path(folder) / "short").c_str()) == 0;
    close(top);
    // short points to the outer levels and link points to the inner ones, so this short path
    // reaches the file through the two links.
    shortPath_ = (fs::path(folder) / "short" / "link" / "song.wav").string();
    // Length of the real path: the outer path, a slash, the inner levels and "/song.wav".
    realLength_ = outer.string().size() + 1 + innerRelative.size() + std::string("/song.wav").size();
}

std::string FileBeyondPathMax::InnermostName() const { return kLongName; }

FileBeyondPathMax::~FileBeyondPathMax() {
    // The file is removed through the innermost descriptor. Then each inner folder, from deepest
    // up, is closed and removed through its parent's descriptor. The first inner level has no
    // stored parent and stays.
    if (!folders_.empty()) unlinkat(folders_.back(), "song.wav", 0);
    for (std::size_t i = folders_.size(); i-- > 0;) {
        const int parent = i > 0 ? folders_[i - 1] : -1;
        close(folders_[i]);
        if (parent >= 0) unlinkat(parent, kLongName.c_str(), AT_REMOVEDIR);
    }
    // What is left (the outer levels and the first inner one) is within reach of a path.
}

}  // namespace tavu::library::test
