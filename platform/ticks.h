// Millisecond tick counter: 32 bits, monotonic, wraps like the Windows one.
#pragma once
#include <cstdint>
#include <functional>

namespace plat {

// Milliseconds from a monotonic clock, truncated to 32 bits (wraps after ~49.7 days).
uint32_t GetTickCount();

// Test hook: replace the clock. An empty function restores the real one.
void SetTickSource(std::function<uint32_t()> source);

} // namespace plat
