// MpegTagSpan: where the audio of an MPEG file lies between the tags put before it (ID3v2, one or
// more) and after it (APE, ID3v1). Tag sizes come from TagLib's header parsers; a tag whose size
// claims more than the file holds is ignored, so a damaged tag never hides the audio nor points
// outside the file.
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
