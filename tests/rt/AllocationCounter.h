#pragma once

// Counts the allocations the calling thread makes between the two calls (the executable replaces the global
// allocation functions: tests/rt/AllocationCounter.cpp).
namespace zundrel::test
{
void startCountingAllocations() noexcept;
long stopCountingAllocations() noexcept;
} // namespace zundrel::test
