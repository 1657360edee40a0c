/*
 * Fills audio buffers with the non-zero silence values kSilence and kSilence16.
 */
#include "core/ChannelProcessor.h"

#include <algorithm>

namespace tavu {

void FillSilence(double* buffer, std::uint64_t count) { std::fill_n(buffer, count, kSilence); }

void FillSilence16(std::int16_t* buffer, std::uint64_t count) { std::fill_n(buffer, count, kSilence16); }

}  // namespace tavu
