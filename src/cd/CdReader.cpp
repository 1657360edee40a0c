#include "cd/CdReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace tavu::cd {

namespace {

constexpr int kHalfOverlap = 2 * kSectorBytes;  // 4704: where the fill's data lies when the drive is exact
constexpr int kQuickTestBytes = 128;

}  // namespace

std::uint32_t CdReader::NowMs() const {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CdReader::PauseAfterSpinUp() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void CdReader::Seek(int sector) {
    position_ = sector;
    buffered_ = 0;
    restart_ = 1;
}

int CdReader::GetPosition() const {
    if (position_ < 0) return 0;
    return reverse_ ? position_ + buffered_ : position_ - buffered_;
}

void CdReader::SetReverse(int flag) {
    position_ = flag ? position_ - buffered_ : position_ + buffered_;
    buffered_ = 0;
    restart_ = 1;
    reverse_ = flag ? 1 : 0;
}

int CdReader::ReadSectors(std::uint8_t* destination, int count, int* delivered) {
    *delivered = 0;
    if (reverse_ && position_ + buffered_ <= 0) return 0;
    int taken = 0;
    while (count > 0) {
        if (buffered_ == 0) {
            buffered_ = Fill();
            fillSectors_ = buffered_;
            if (buffered_ == 0) return 0;
        }
        taken = std::min(count, buffered_);
        const std::size_t bytes = static_cast<std::size_t>(taken) * kSectorBytes;
        if (!reverse_) {
            std::memcpy(destination + static_cast<std::size_t>(*delivered) * kSectorBytes,
                        fillBuffer_.data() + static_cast<std::size_t>(fillSectors_ - buffered_) * kSectorBytes, bytes);
        } else {
            // The fill's sectors are taken newest first and placed from the destination's end
            // towards its start, so the destination holds them in ascending order.
            std::memcpy(destination + static_cast<std::size_t>(count - taken) * kSectorBytes,
                        fillBuffer_.data() + static_cast<std::size_t>(buffered_ - taken) * kSectorBytes, bytes);
        }
        buffered_ -= taken;
        *delivered += taken;
        count -= taken;
    }
    return taken;
}

int CdReader::Fill() {
    const int p = position_;
    const std::uint32_t now = NowMs();
    if (!filledOnce_ || now - lastFillTime_ > kSpinUpRestMs) {
        ReadRawSectors(spinUpBuffer_.data(), p, kFillSectors);
        PauseAfterSpinUp();
    }
    filledOnce_ = true;
    lastFillTime_ = now;

    int n = 0;
    if (!reverse_) {
        n = ReadRawSectors(fillBuffer_.data(), p, kFillSectors);
        position_ = p + n;
    } else {
        // The 25 sectors that end 2 sectors after p; near the start of the disc, what there is.
        int start = p - (kFillSectors - 2);
        int asked = kFillSectors;
        if (start < 0) {
            if (p + 2 <= 0) return 0;
            start = 0;
            asked = p + 2;
        }
        n = ReadRawSectors(fillBuffer_.data(), start, asked);
        if (n > 0 && n < asked) {
            // The read stopped at the end of the disc: the sectors after it count as silence, so
            // that the delivered ones still end just before p. (Taken as they came, reverse play
            // from the end of the last track would skip its last two sectors and shift the rest.)
            std::memset(fillBuffer_.data() + static_cast<std::size_t>(n) * kSectorBytes, 0,
                        static_cast<std::size_t>(asked - n) * kSectorBytes);
            n = asked;
        }
        if (restart_) position_ = start + 2;
        if (n > 0 || restart_) {
            if (!restart_) position_ += 4 - n;
            n = AlignReverseFill(n);
        }
    }
    if (n <= 0) {
        n = 0;
        fillBuffer_.fill(0);
    }
    restart_ = 0;
    return n;
}

int CdReader::AlignReverseFill(int sectors) {
    int s = kHalfOverlap;
    bool aligned = restart_ != 0;
    if (!restart_) {
        const int match = FindOverlapMatch(sectors);
        if (match >= 0) {
            s = 5 * kSectorBytes - match;
            aligned = true;
        }
    }
    // The overlap becomes this fill's head in the previous fill's frame of reference, so that the
    // next fill can be aligned on it.
    if (!aligned || s > kHalfOverlap) {
        std::memcpy(overlap_.data(), fillBuffer_.data() + (s - kHalfOverlap), kOverlapBytes);
    } else {
        std::memcpy(overlap_.data() + (kHalfOverlap - s), fillBuffer_.data(), static_cast<std::size_t>(s + kHalfOverlap));
    }
    // Move the delivered sectors to the buffer's start. Only bytes the drive delivered are moved;
    // a fill shifted by more than two sectors leaves its tail silent rather than reading past the
    // fetched data.
    const int delivered = std::max(sectors - 4, 0);
    const int wanted = delivered * kSectorBytes;
    const int available = std::max(sectors * kSectorBytes - s, 0);
    const int moved = std::min(wanted, available);
    if (moved > 0) std::memmove(fillBuffer_.data(), fillBuffer_.data() + s, static_cast<std::size_t>(moved));
    if (moved < wanted) std::memset(fillBuffer_.data() + moved, 0, static_cast<std::size_t>(wanted - moved));
    return delivered;
}

// Where the first bytes of the fill's last sector lie in the overlap (the previous fill's aligned
// head): -1 when nowhere. A drive that delivered exactly what was asked matches at 7056.
int CdReader::FindOverlapMatch(int sectors) const {
    if (sectors < 2) return -1;
    const std::uint8_t* fill = fillBuffer_.data();
    const int fetchedBytes = sectors * kSectorBytes;
    // Quick test: the sector two before the end sits where the previous head expects it.
    if (std::memcmp(fill + (sectors - 2) * kSectorBytes, overlap_.data() + kHalfOverlap, kQuickTestBytes) == 0)
        return 3 * kSectorBytes;
    const std::uint8_t* last = fill + (sectors - 1) * kSectorBytes;
    const int lastBytes = fetchedBytes - (sectors - 1) * kSectorBytes;
    int length = kQuickTestBytes;
    for (int off = 0; off < kOverlapBytes - length; off += 4) {
        if (std::memcmp(overlap_.data() + off, last, static_cast<std::size_t>(length)) != 0) continue;
        // A candidate: confirm it with twice as many bytes. The longer test length stays for the
        // rest of the search, so repetitive audio (silence, steady tones) cannot match by chance.
        length *= 2;
        if (length > kHalfOverlap) return -1;
        // The confirmation never compares beyond the overlap or the fetched data.
        if (off + length <= kOverlapBytes && length <= lastBytes &&
            std::memcmp(overlap_.data() + off, last, static_cast<std::size_t>(length)) == 0)
            return off;
    }
    return -1;
}

}  // namespace tavu::cd
