#pragma once

// Counts the allocations the calling thread makes between the two calls (the executable replaces the global
// allocation functions: tests/rt/AllocationCounter.cpp).
namespace zundrel::test
{
void startCountingAllocations() noexcept;
long stopCountingAllocations() noexcept;

// Counts the mutexes the calling thread locks (or tries to) between the two calls: std::mutex, JUCE's
// CriticalSection and whatever else goes through pthread_mutex_lock, which the executable replaces too.
void startCountingLocks() noexcept;
long stopCountingLocks() noexcept;
} // namespace zundrel::test
