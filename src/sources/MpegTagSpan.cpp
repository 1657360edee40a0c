#include "sources/MpegTagSpan.h"

#include <apefooter.h>
#include <id3v2header.h>
#include <tbytevector.h>

#include <algorithm>
#include <cstring>

namespace tavu {

namespace {

// Files with more leading tags than this are left to the frame search that follows.
constexpr int kMaxLeadingTags = 8;
constexpr std::int64_t kId3v1Size = 128;

}  // namespace

MpegTagSpan FindMpegTagSpan(MpegFileReader& reader) {
    MpegTagSpan span;
    const std::int64_t size = reader.Size();
    span.audioEnd = size;

    for (int tag = 0; tag < kMaxLeadingTags; ++tag) {
        std::uint8_t bytes[10];
        if (reader.Read(span.audioStart, bytes, sizeof bytes) != sizeof bytes || std::memcmp(bytes, "ID3", 3) != 0)
            break;
        TagLib::ID3v2::Header header;
        header.setData(TagLib::ByteVector(reinterpret_cast<const char*>(bytes), sizeof bytes));
        const std::int64_t tagSize = header.completeTagSize();
        // A tag that claims more than the file holds is damaged: it is ignored rather than
        // allowed to hide the audio (the frame search that follows finds where the audio starts).
        if (tagSize <= 0 || tagSize > size - span.audioStart) break;
        span.audioStart += tagSize;
    }

    std::uint8_t id3v1[3];
    if (size - kId3v1Size >= span.audioStart && reader.Read(size - kId3v1Size, id3v1, 3) == 3 &&
        std::memcmp(id3v1, "TAG", 3) == 0)
        span.audioEnd = size - kId3v1Size;

    const auto footerSize = static_cast<std::int64_t>(TagLib::APE::Footer::size());
    std::uint8_t footer[64];
    if (footerSize <= static_cast<std::int64_t>(sizeof footer) && span.audioEnd - footerSize >= span.audioStart &&
        reader.Read(span.audioEnd - footerSize, footer, static_cast<std::size_t>(footerSize)) ==
            static_cast<std::size_t>(footerSize) &&
        std::memcmp(footer, "APETAGEX", 8) == 0) {
        TagLib::APE::Footer ape;
        ape.setData(TagLib::ByteVector(reinterpret_cast<const char*>(footer), static_cast<unsigned>(footerSize)));
        const std::int64_t apeSize = ape.completeTagSize();
        if (apeSize > 0 && apeSize <= span.audioEnd - span.audioStart) span.audioEnd -= apeSize;
    }
    span.audioEnd = std::max(span.audioStart, span.audioEnd);
    return span;
}

}  // namespace tavu
