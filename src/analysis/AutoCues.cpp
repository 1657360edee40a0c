#include "analysis/AutoCues.h"

#include <algorithm>
#include <cmath>

#include "analysis/LevelFollower.h"
#include "core/TempFile.h"

namespace tavu {

namespace {

// The analysis's 16-bit rule: clamp, scale by 32767, an exact 0 becomes 1, round to nearest.
void ToShorts(const std::vector<double>& in, std::vector<std::int16_t>& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        double y = std::clamp(in[i], -1.0, 1.0) * 32767.0;
        if (y == 0.0) y = 1.0;
        out[i] = static_cast<std::int16_t>(std::lround(y));
    }
}

std::int64_t FindStart(AudioSource& source, int rate, int channels, std::int64_t length) {
    LevelFollower follower(rate, 0.4);
    std::vector<double> block(std::size_t(kAutoCueBlockFrames * channels));
    std::vector<std::int16_t> samples(block.size());
    const std::int64_t limit = std::min<std::int64_t>(length, std::int64_t(30) * rate);
    source.SetPosition(0);
    for (std::int64_t done = 0; done < limit; done += kAutoCueBlockFrames) {
        source.ReadDouble(block.data(), kAutoCueBlockFrames, std::uint32_t(channels));
        ToShorts(block, samples);
        const std::int64_t after = source.GetPosition();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (!follower.Feed(samples[i])) continue;
            const std::int64_t start = after + std::int64_t(i) / channels - rate / 20 - kAutoCueBlockFrames;
            return std::max<std::int64_t>(start, 0);
        }
    }
    return 0;
}

// -1 when no end was found or the copy could not be made.
std::int64_t FindEnd(AudioSource& source, int rate, int channels, std::int64_t length) {
    TempFile copy;
    if (!copy.Create(kAutoCueTempPrefix)) return -1;
    const std::size_t blockSamples = std::size_t(kAutoCueBlockFrames * channels);
    const std::size_t blockBytes = blockSamples * sizeof(std::int16_t);
    std::vector<double> block(blockSamples);
    std::vector<std::int16_t> samples(blockSamples);
    const std::int64_t from = std::max<std::int64_t>(length - std::int64_t(15) * rate, 0);
    source.SetPosition(from);
    std::int64_t blocks = 0;
    for (std::int64_t at = from; at < length; at += kAutoCueBlockFrames, ++blocks) {
        source.ReadDouble(block.data(), kAutoCueBlockFrames, std::uint32_t(channels));
        ToShorts(block, samples);
        if (!copy.WriteAt(blocks * std::int64_t(blockBytes), samples.data(), blockBytes)) return -1;
    }

    LevelFollower follower(rate, 5.0);
    std::vector<std::int16_t> reversed(blockSamples);
    std::int64_t position = length;
    for (std::int64_t b = blocks - 1; b >= 0; --b, position -= kAutoCueBlockFrames) {
        if (!copy.ReadAt(b * std::int64_t(blockBytes), samples.data(), blockBytes)) return -1;
        for (int f = 0; f < kAutoCueBlockFrames; ++f)
            std::copy_n(&samples[std::size_t((kAutoCueBlockFrames - 1 - f) * channels)], channels,
                        &reversed[std::size_t(f * channels)]);
        for (std::size_t i = 0; i < reversed.size(); ++i) {
            if (follower.Feed(reversed[i]))
                return position + kAutoCueBlockFrames + rate / 20 - std::int64_t(i) / channels;
        }
    }
    return -1;
}

}  // namespace

AutoCuePositions DetectAutoCues(AudioSource& source) {
    AutoCuePositions cues;
    cues.length = std::max<std::int64_t>(source.GetLength(), 0);
    if (cues.length == 0) return cues;
    const int rate = source.GetSampleRate() > 0 ? source.GetSampleRate() : 44100;
    // The source delivers one or two channels; wider files are read as stereo.
    const int channels = std::clamp(source.GetChannels(), 1, 2);
    cues.start = FindStart(source, rate, channels, cues.length);
    const std::int64_t end = FindEnd(source, rate, channels, cues.length);
    // Loud to its last frame, the backwards search stops in the first block it reads and its
    // formula lands up to a block and 50 ms past the end; a cue there would never be reached.
    cues.end = end < 0 || end < cues.start ? cues.length : std::min(end, cues.length);
    return cues;
}

std::vector<library::CuePoint> AutomaticCueList(const AutoCuePositions& positions) {
    return {
        {2, 0, 0},
        {2, positions.start, 0},
        {1, positions.end, 0},
        {1, positions.length, 0},
        {1, positions.length, 0},
    };
}

}  // namespace tavu
