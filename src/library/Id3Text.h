// Id3Text: the text of an ID3v2 text frame, decoded from the frame's own bytes.
//
// Tag writers get text frames wrong in many ways: UTF-16 without a byte order mark, a mark and
// nothing else, lone surrogates, "UTF-8" that is Latin-1, encoding bytes no version defines.
// A decoder that gives up on such a frame loses the whole field. This one keeps every character it
// can read and puts U+FFFD where it cannot:
//   0 Latin-1; 1 UTF-16 after its byte order mark (without one, the order the zero bytes of the
//   text suggest, big-endian when they suggest none); 2 UTF-16 big-endian (a mark, if present,
//   still decides); 3 UTF-8; any other byte is read as Latin-1, the encoding of every tag before
//   the byte existed.
// Only the first of several NUL-separated texts is returned.
//
// Threads: any; no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavu::library {

// The first text of a text frame body (encoding byte, then the text), as valid UTF-8. "" for an
// empty body.
std::string DecodeId3TextFrame(const std::uint8_t* body, std::size_t size);

// True when text (valid UTF-8) holds at least one character a person can read: something other than blanks,
// control characters and U+FFFD. A field without one is treated as missing, so that the ID3v1 tag
// or the file name can stand in for it.
bool HasReadableText(std::string_view text);

}  // namespace tavu::library
