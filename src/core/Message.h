// Message words: the three values every Notifier message carries.
//
// A word is wide enough for a pointer on every platform we build for, so a message that hands an
// object over (a track record, a display name) never truncates it. Floats travel as their 32-bit
// pattern in the low half of a word; signed values (relative control steps, -1 routes) keep their
// sign.
#pragma once

#include <bit>
#include <cstdint>

namespace tavu {

using Word = std::intptr_t;

inline Word FloatToWord(float value) { return static_cast<Word>(std::bit_cast<std::uint32_t>(value)); }

inline float WordToFloat(Word word) { return std::bit_cast<float>(static_cast<std::uint32_t>(word)); }

template <typename T>
Word PointerToWord(T* pointer) {
    return reinterpret_cast<Word>(pointer);
}

template <typename T>
T* WordToPointer(Word word) {
    return reinterpret_cast<T*>(word);
}

// Status results shared by factories and operations that return a status rather than 1/0.
enum Status : int {
    kStatusOk = 0,
    kStatusFailed = 1,
    kStatusOutOfMemory = 2,
    kStatusNotSupported = 3,
    kStatusBadArgument = 4,
    kStatusNothingThere = 5,
    kStatusAlreadyExists = 6,
};

}  // namespace tavu
