// SampleFile: signed 16-bit samples of the analysis signal kept in one of the system's temporary
// files, so that a track of any length costs only the pages in hand. The tempo analysis keeps two:
// the WorkFile ("vxlMwnd...": the signal, then its envelope) and the EnvelopeFile ("vxlEnv...": a
// copy of the envelope that later stages leave alone). Pages are kPageSamples long.
//
// Threads: the analysis thread only. Ownership: owns its TempFile, which is deleted with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/TempFile.h"

namespace tavu {

class SampleFile {
public:
    static constexpr std::int64_t kPageSamples = 500000;

    bool Create(const std::string& prefix) { count_ = 0; return file_.Create(prefix); }
    void Remove() { file_.Remove(); count_ = 0; }
    const std::string& Path() const { return file_.Path(); }
    const std::string& Error() const { return file_.Error(); }

    // Samples in the file.
    std::int64_t Count() const { return count_; }
    bool Append(const std::int16_t* samples, std::size_t n);
    // Overwrites samples inside [0, Count()); a range past the end is refused.
    bool Write(std::int64_t first, const std::int16_t* samples, std::size_t n);
    // Reads samples inside [0, Count()); a range past the end is refused.
    bool Read(std::int64_t first, std::int16_t* samples, std::size_t n) const;

private:
    TempFile file_;
    std::int64_t count_ = 0;
};

}  // namespace tavu
