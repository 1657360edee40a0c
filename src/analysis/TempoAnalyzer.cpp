#include "analysis/TempoAnalyzer.h"

#include <mutex>

namespace tavu {

namespace {
std::mutex gMutex;
int gUsers = 0;  // guarded by gMutex
std::atomic<TempoAnalyzer*> gInstance{nullptr};
}  // namespace

TempoAnalyzer* TempoAnalyzer::CreateInstance() {
    std::lock_guard lock(gMutex);
    if (gUsers++ == 0) gInstance.store(new TempoAnalyzer, std::memory_order_release);
    return gInstance.load(std::memory_order_acquire);
}

void TempoAnalyzer::DestroyInstance() {
    std::lock_guard lock(gMutex);
    if (gUsers == 0) return;
    if (--gUsers == 0) delete gInstance.exchange(nullptr, std::memory_order_acq_rel);
}

TempoAnalyzer* TempoAnalyzer::Instance() { return gInstance.load(std::memory_order_acquire); }

}  // namespace tavu
