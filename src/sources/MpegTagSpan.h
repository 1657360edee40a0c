// MpegTagSpan: where the audio of an MPEG file lies between the tags put before it (ID3v2, one or
// more) and after it (APE, ID3v1). Tag sizes come from TagLib's header parsers; every size is
// clamped to the file, so a damaged tag can only make the span empty, never point outside.
//
// Pure function over a reader; any thread that owns the reader.
#pragma once

#include <cstdint>

#include "sources/MpegFileReader.h"

namespace tavu {

struct MpegTagSpan {
    std::int64_t audioStart = 0;  // first byte after the prepended tags
    std::int64_t audioEnd = 0;    // first byte of the appended tags (or the file size)
};

MpegTagSpan FindMpegTagSpan(MpegFileReader& reader);

}  // namespace tavu
