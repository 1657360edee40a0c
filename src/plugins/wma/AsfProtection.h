// Recognises Windows Media files whose content is encrypted (digital rights management). Such a
// file demuxes, but its payload is not audio: decoding it would deliver noise or nothing, so the
// decoder refuses it with a reason instead.
//
// A pure function over the file's header; any thread may call it.
#pragma once

namespace vexilwma {

// True when the ASF header of the file at `path` holds a content-encryption object (either
// generation). A file that cannot be read or is not ASF is not called protected: the demuxer
// gives the reason for those.
bool IsDrmProtected(const char* path);

}  // namespace vexilwma
