// The host heap: every block handed out is tracked, so a double free or a
// pointer that never came from here stops the process at once.

#include "standin.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace {

constexpr std::size_t kLogSize = 1024;

struct HeapState {
    std::unordered_map<void *, std::size_t> blocks;
    zidaza::HeapStats stats;
    int failNext = 0;
    zidaza::HeapEvent log[kLogSize];
    std::size_t logCount = 0;  // events ever logged

    void Log(zidaza::HeapEvent::Kind kind, const void *block, std::size_t size) {
        log[logCount % kLogSize] = {kind, block, size};
        ++logCount;
    }
};

// Never destroyed: objects may be freed during the process's shutdown.
HeapState &H() {
    static HeapState *state = new HeapState;
    return *state;
}

}  // namespace

void *MyAllocate(std::size_t size) {
    HeapState &h = H();
    if (h.failNext > 0) {
        --h.failNext;
        ++h.stats.failed;
        h.Log(zidaza::HeapEvent::Fail, nullptr, size);
        return nullptr;
    }
    void *p = std::malloc(size ? size : 1);
    if (!p) {
        ++h.stats.failed;
        h.Log(zidaza::HeapEvent::Fail, nullptr, size);
        return nullptr;
    }
    h.blocks.emplace(p, size);
    ++h.stats.allocations;
    ++h.stats.live;
    h.stats.liveBytes += size;
    h.stats.totalBytes += size;
    h.Log(zidaza::HeapEvent::Allocate, p, size);
    return p;
}

void MyFree(void *p) {
    if (!p) return;
    HeapState &h = H();
    auto it = h.blocks.find(p);
    if (it == h.blocks.end()) {
        std::fprintf(stderr,
                     "zidaza: MyFree(%p): not a live block of the host heap "
                     "(freed twice, or never allocated by MyAllocate)\n",
                     p);
        std::fflush(stderr);
        std::abort();
    }
    std::size_t size = it->second;
    h.blocks.erase(it);
    ++h.stats.frees;
    --h.stats.live;
    h.stats.liveBytes -= size;
    h.Log(zidaza::HeapEvent::Free, p, size);
    std::free(p);
}

namespace zidaza {

HeapStats Heap() { return H().stats; }

void FailNextAllocations(int n) { H().failNext = n > 0 ? n : 0; }

std::vector<HeapEvent> HeapLog() {
    const HeapState &h = H();
    std::size_t n = h.logCount < kLogSize ? h.logCount : kLogSize;
    std::vector<HeapEvent> out;
    out.reserve(n);
    for (std::size_t i = h.logCount - n; i < h.logCount; ++i) out.push_back(h.log[i % kLogSize]);
    return out;
}

}  // namespace zidaza
