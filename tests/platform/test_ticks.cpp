/*
 * Checks plat::GetTickCount against CLOCK_MONOTONIC, with a replacement source, and while sources
 * are swapped under a running reader. The source is shared by all threads and outlives a test, so
 * the tests that set one end with an empty function, which restores the default.
 */
#include "ticks.h"
#include <gtest/gtest.h>
#include <atomic>
#include <ctime>
#include <thread>

namespace {

uint32_t MonotonicMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

TEST(Ticks, FollowsTheMonotonicClock)
{
    // t is read between two samples, so its distance from before cannot exceed that of after:
    // 0xFFFFFFFE, 1 and 3 give 3 <= 5.
    const uint32_t before = MonotonicMs();
    const uint32_t t = plat::GetTickCount();
    const uint32_t after = MonotonicMs();
    // Unsigned differences, as callers use them: correct across the 32-bit wrap too.
    EXPECT_LE(uint32_t(t - before), uint32_t(after - before));
}

TEST(Ticks, HookReplacesAndEmptyRestores)
{
    plat::SetTickSource([] { return 0xFFFFFFF0u; });
    EXPECT_EQ(plat::GetTickCount(), 0xFFFFFFF0u);
    plat::SetTickSource({});
    const uint32_t before = MonotonicMs();
    const uint32_t t = plat::GetTickCount();
    EXPECT_LE(uint32_t(t - before), 1000u);
}

TEST(Ticks, HookCanChangeWhileAnotherThreadReads)
{
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!stop) {
            plat::GetTickCount();
            ++reads;
        }
    });
    // Keep swapping until the reader has overlapped with us for a while (bounded).
    for (uint32_t i = 0; i < 2000000 && reads < 5000; ++i) {
        plat::SetTickSource([i] { return i; });
        plat::SetTickSource({});
    }
    // Must come before join, which would otherwise wait forever.
    stop = true;
    reader.join();
    EXPECT_GE(reads.load(), 5000);
}

} // namespace
