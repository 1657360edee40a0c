#include "core/CommandQueue.h"

namespace tavu {

namespace {
constexpr std::size_t kMask = CommandQueue::kCapacity - 1;
static_assert((CommandQueue::kCapacity & kMask) == 0, "capacity must be a power of two");
}  // namespace

// A cell's sequence number tells whose turn it is: equal to the write position when a producer may
// fill it, one more than the read position when the consumer may take it.
struct CommandQueue::Cell {
    std::atomic<std::size_t> sequence;
    Command command;
};

CommandQueue::CommandQueue() : cells_(new Cell[kCapacity]) {
    for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
}

CommandQueue::~CommandQueue() = default;

bool CommandQueue::TryPush(const Command& command) {
    std::size_t position = writePosition_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position & kMask];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position);
        if (difference == 0) {
            if (writePosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.command = command;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            return false;  // full
        } else {
            position = writePosition_.load(std::memory_order_relaxed);
        }
    }
}

bool CommandQueue::Pop(Command& command) {
    std::size_t position = readPosition_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position & kMask];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position + 1);
        if (difference == 0) {
            if (readPosition_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                command = cell.command;
                cell.sequence.store(position + kCapacity, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            return false;  // empty
        } else {
            position = readPosition_.load(std::memory_order_relaxed);
        }
    }
}

void CommandQueue::DropOldest() {
    // Kept requests are moved to the back; a few tries find a droppable one in any realistic mix.
    for (int attempt = 0; attempt < 4; ++attempt) {
        Command oldest;
        if (!Pop(oldest)) return;
        if (!oldest.keep) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (!TryPush(oldest)) return;  // cannot happen below capacity; the request stays lost otherwise
    }
}

bool CommandQueue::Push(const Command& command) {
    if (Size() >= kDropThreshold) DropOldest();
    return TryPush(command);
}

std::size_t CommandQueue::Size() const {
    const std::size_t written = writePosition_.load(std::memory_order_acquire);
    const std::size_t read = readPosition_.load(std::memory_order_acquire);
    return written >= read ? written - read : 0;
}

}  // namespace tavu
