#include "library/Mp3Tags.h"

#include <taglib/apefooter.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/unknownframe.h>

#include <cctype>
#include <limits>
#include <string_view>

#include "library/Id3Genres.h"
#include "library/Id3Text.h"
#include "library/Utf8Text.h"

namespace tavu::library {

namespace {

constexpr std::size_t kLongTextBytes = 127;   // 128-byte fields less the terminator
constexpr std::size_t kShortTextBytes = 39;   // 40-byte fields
constexpr std::size_t kNumberTextBytes = 20;  // TRCK and TPOS are read up to 20 characters

// The text frames a record takes. TagLib decodes text frames as it parses them, and gives up on a
// whole frame over one bad character (an empty title for a lone surrogate or a missing byte order
// mark), reads unknown encoding bytes as UTF-16, and rewrites genre frames ("(17)" becomes "17",
// "(200)" is dropped). So the factory hands these frames over under ids of their own that TagLib
// does not know, which leaves their bytes as they are stored (after TagLib has undone
// unsynchronisation and compression), and Id3Text decodes them. Version 2.2 ids and the 2.3 year
// frame have been renamed to their 2.4 ids by then.
struct RawTextFrame {
    const char* id;
    const char* rawId;
};
constexpr RawTextFrame kRawTextFrames[] = {
    {"TIT2", "XIT2"}, {"TPE1", "XPE1"}, {"TALB", "XALB"}, {"TCON", "XCON"}, {"TENC", "XENC"},
    {"TYER", "XYER"}, {"TDRC", "XDRC"}, {"TRCK", "XRCK"}, {"TPOS", "XPOS"},
};

const char* RawId(const char* id) {
    for (const auto& frame : kRawTextFrames)
        if (std::string_view(frame.id) == id) return frame.rawId;
    return id;
}

struct HeaderAccess : TagLib::ID3v2::Frame {
    using Header = TagLib::ID3v2::Frame::Header;  // protected in Frame; named here for the factory
};

class RawTextFrameFactory : public TagLib::ID3v2::FrameFactory {
protected:
    bool updateFrame(HeaderAccess::Header* header) const override {
        if (!FrameFactory::updateFrame(header)) return false;
        const TagLib::ByteVector id = header->frameID();
        for (const auto& frame : kRawTextFrames) {
            if (id != frame.id) continue;
            // An encrypted text cannot be read; the field counts as missing.
            if (header->encryption()) return false;
            header->setFrameID(frame.rawId);
        }
        return true;
    }
};

std::string ToUtf8(const TagLib::String& text) { return SanitizeUtf8(text.to8Bit(true)); }

// The first text of the text frame with id; nullopt when the frame does not exist or holds nothing
// readable (the field is then missing, and another source may fill it).
std::optional<std::string> FrameText(const TagLib::ID3v2::Tag& tag, const char* id) {
    const auto& frames = tag.frameListMap()[RawId(id)];
    if (frames.isEmpty()) return std::nullopt;
    const auto* frame = dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(frames.front());
    if (!frame) return std::nullopt;
    const TagLib::ByteVector body = frame->data();
    std::string text = DecodeId3TextFrame(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    if (!HasReadableText(text)) return std::nullopt;
    return text;
}

// Leading decimal digits as an integer (after optional blanks), saturated to the int32 range;
// 0 when there are none.
std::int32_t LeadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

// The play counter: a big-endian integer of at least four bytes.
std::optional<std::int32_t> PlayCounter(const TagLib::ID3v2::Tag& tag) {
    const auto& frames = tag.frameListMap()["PCNT"];
    if (frames.isEmpty()) return std::nullopt;
    const auto* frame = dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(frames.front());
    if (!frame) return std::nullopt;
    const TagLib::ByteVector data = frame->data();
    std::uint64_t counter = 0;
    for (unsigned int i = 0; i < data.size(); ++i) {
        counter = (counter << 8) | static_cast<std::uint8_t>(data[i]);
        if (counter > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(counter);
}

void ReadId3v2(const TagLib::ID3v2::Tag& tag, Mp3TagFields& out) {
    switch (tag.header()->majorVersion()) {
        case 2: out.id3Tag = "v2.2"; break;
        case 3: out.id3Tag = "v2.3"; break;
        case 4: out.id3Tag = "v2.4"; break;
        default: out.id3Tag = "Unknown"; break;
    }
    if (auto title = FrameText(tag, "TIT2")) out.title = LimitUtf8(*title, kLongTextBytes);
    if (auto artist = FrameText(tag, "TPE1")) out.artist = LimitUtf8(*artist, kLongTextBytes);
    if (auto album = FrameText(tag, "TALB")) out.album = LimitUtf8(*album, kLongTextBytes);
    if (auto genre = FrameText(tag, "TCON")) out.genre = LimitUtf8(GenreFromTcon(*genre), kLongTextBytes);
    if (auto encoder = FrameText(tag, "TENC")) out.encoder = LimitUtf8(*encoder, kShortTextBytes);
    out.playCount = PlayCounter(tag);
    // TagLib reads an ID3v2.3 TYER frame as the ID3v2.4 recording time TDRC ("yyyy-mm-dd...").
    auto year = FrameText(tag, "TYER");
    if (!year) year = FrameText(tag, "TDRC");
    if (year) out.year = LeadingInteger(std::string_view(*year).substr(0, 4));
    if (auto track = FrameText(tag, "TRCK")) SplitNumberAndTotal(*track, out.trackNumber, out.trackTotal);
    if (auto disc = FrameText(tag, "TPOS")) {
        std::int32_t number = 0, total = 0;
        SplitNumberAndTotal(*disc, number, total);
        out.discNumber = number;
        out.discTotal = total;
    }
}

// Fills what the ID3v2 tag did not give from an ID3v1 tag.
void ReadId3v1(const TagLib::ID3v1::Tag& tag, Mp3TagFields& out) {
    const auto text = [](const TagLib::String& value, std::size_t limit) {
        return LimitUtf8(ToUtf8(value), limit);
    };
    if (!out.title && HasReadableText(ToUtf8(tag.title()))) out.title = text(tag.title(), kLongTextBytes);
    if (out.artist.empty()) out.artist = text(tag.artist(), kLongTextBytes);
    if (out.album.empty()) out.album = text(tag.album(), kLongTextBytes);
    if (out.genre.empty()) {
        const unsigned int number = tag.genreNumber();
        if (number < static_cast<unsigned int>(kId3GenreCount)) {
            out.genre = std::string(Id3GenreName(static_cast<int>(number)));
        } else if (number != 255) {  // 255 means no genre
            out.genre = "(" + std::to_string(number) + ")";
        }
    }
    if (out.year == 0) out.year = static_cast<std::int32_t>(std::min(tag.year(), 9999u));
    if (out.trackNumber == 0 && out.trackTotal == 0) out.trackNumber = static_cast<std::int32_t>(std::min(tag.track(), 255u));
}

}  // namespace

std::string GenreFromTcon(const std::string& text) {
    if (text.size() < 3 || text[0] != '(') return text;
    std::size_t i = 1;
    int number = 0;
    while (i < text.size() && i < 5 && std::isdigit(static_cast<unsigned char>(text[i]))) number = number * 10 + (text[i++] - '0');
    if (i == 1 || i >= text.size() || text[i] != ')') return text;
    const std::string_view name = Id3GenreName(number);
    return name.empty() ? text : std::string(name);
}

void SplitNumberAndTotal(const std::string& text, std::int32_t& number, std::int32_t& total) {
    const std::string_view limited = std::string_view(text).substr(0, kNumberTextBytes);
    const auto slash = limited.find('/');
    number = LeadingInteger(limited.substr(0, slash));
    total = slash == std::string_view::npos ? 0 : LeadingInteger(limited.substr(slash + 1));
}

bool ReadMp3Tags(const std::string& path, Mp3TagFields& out) {
    TagLib::FileStream stream(path.c_str(), /*openReadOnly=*/true);
    if (!stream.isOpen()) return false;
    RawTextFrameFactory factory;
    TagLib::MPEG::File file(&stream, &factory, /*readProperties=*/false);
    if (file.hasID3v2Tag()) ReadId3v2(*file.ID3v2Tag(), out);
    if (file.hasID3v1Tag()) ReadId3v1(*file.ID3v1Tag(), out);
    return true;
}

std::optional<TagSizes> ReadTagSizes(const std::string& path) {
    TagLib::FileStream stream(path.c_str(), /*openReadOnly=*/true);
    if (!stream.isOpen()) return std::nullopt;
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), /*readProperties=*/false);
    TagSizes sizes;
    if (file.hasID3v2Tag()) sizes.before = file.ID3v2Tag()->header()->completeTagSize();
    if (file.hasAPETag()) sizes.after += file.APETag()->footer()->completeTagSize();
    if (file.hasID3v1Tag()) sizes.after += 128;
    return sizes;
}

}  // namespace tavu::library
