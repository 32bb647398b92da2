#include "ticks.h"
#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>

namespace plat {

namespace {
// The hook may be read from a worker thread while a test replaces it; a shared_ptr copy taken under
// the lock lets a running call finish with the old clock.
std::mutex g_lock;
std::shared_ptr<const std::function<uint32_t()>> g_source;
std::atomic<bool> g_replaced{false};

uint32_t MonotonicMillis()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}
} // namespace

uint32_t GetTickCount()
{
    // Asked for every byte received: the clock itself unless a test replaced it.
    if (!g_replaced.load(std::memory_order_acquire)) return MonotonicMillis();
    std::shared_ptr<const std::function<uint32_t()>> source;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        source = g_source;
    }
    return source ? (*source)() : MonotonicMillis();
}

void SetTickSource(std::function<uint32_t()> source)
{
    std::shared_ptr<const std::function<uint32_t()>> next;
    if (source) next = std::make_shared<const std::function<uint32_t()>>(std::move(source));
    std::lock_guard<std::mutex> hold(g_lock);
    g_replaced.store(next != nullptr, std::memory_order_release);
    g_source = std::move(next);
}

} // namespace plat
