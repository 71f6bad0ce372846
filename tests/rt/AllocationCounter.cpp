// The global allocation functions, replaced so that the real-time tests can count what a thread allocates. Linked
// only into the real-time test executable.

#include "tests/rt/AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <new>

#include <pthread.h>

// glibc's own mutex functions under the names it exports beside the public ones, for the replacements to call.
extern "C" int zundrel_libc_mutex_lock(pthread_mutex_t*);
extern "C" int zundrel_libc_mutex_trylock(pthread_mutex_t*);
// .symver binds the two local names to glibc's versioned internal mutex functions, so the
// replacements below reach the real ones and do not call themselves.
__asm__(".symver zundrel_libc_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver zundrel_libc_mutex_trylock, __pthread_mutex_trylock@GLIBC_2.2.5");

extern "C"
{
    // glibc's internal allocator entry points; the replacements forward to these so that malloc
    // and operator new never recurse into the counted versions.
    void* __libc_malloc(size_t);
    void* __libc_calloc(size_t, size_t);
    void* __libc_realloc(void*, size_t);
    void* __libc_memalign(size_t, size_t);
    void __libc_free(void*);
}

namespace
{
// What one thread counts between a start and a stop call; constant-initialised, so the hooks below can use it before
// anything else has run on the thread.
struct ThreadCount
{
    bool counting = false;
    long count = 0;

    // An event is counted only between start and stop; outside that window it is ignored.
    void note() noexcept
    {
        if (counting)
            ++count;
    }
    // Resets before enabling, so each start-stop window counts from zero.
    void start() noexcept
    {
        count = 0;
        counting = true;
    }
    long stop() noexcept
    {
        counting = false;
        return count;
    }
};

// thread_local, so a hook counts only for the thread that made the call. Allocations and locks are
// counted independently of each other.
thread_local ThreadCount allocationsOnThisThread;
thread_local ThreadCount locksOnThisThread;

void noteAllocation() noexcept
{
    allocationsOnThisThread.note();
}

void noteLock() noexcept
{
    locksOnThisThread.note();
}

// A zero-byte request asks for 1 byte, so operator new still returns a distinct pointer. A null
// from the allocator becomes std::bad_alloc, as the throwing form requires.
void* allocateOrThrow(std::size_t size)
{
    noteAllocation();
    if (void* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    // The alignment enum is converted to the plain size memalign takes.
    if (void* p = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    // Each C allocation entry counts once and then forwards. realloc counts even when it only
    // shrinks or frees.
    void* malloc(size_t size)
    {
        noteAllocation();
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size)
    {
        noteAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* pointer, size_t size)
    {
        noteAllocation();
        return __libc_realloc(pointer, size);
    }

    void* memalign(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size)
    {
        noteAllocation();
        return __libc_memalign(alignment, size);
    }

    // Failure is reported through the return code ENOMEM, with the result left null, not through
    // errno.
    int posix_memalign(void** result, size_t alignment, size_t size)
    {
        noteAllocation();
        *result = __libc_memalign(alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    // Freeing is forwarded without counting, so the counts cover only calls that obtain memory.
    void free(void* pointer)
    {
        __libc_free(pointer);
    }

    // The lock is counted before it is taken, and a trylock counts even when it fails to get the
    // mutex.
    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        noteLock();
        return zundrel_libc_mutex_lock(mutex);
    }

    int pthread_mutex_trylock(pthread_mutex_t* mutex)
    {
        noteLock();
        return zundrel_libc_mutex_trylock(mutex);
    }
}

void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}

void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}

void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow(size, alignment);
}

void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAlignedOrThrow(size, alignment);
}

// The nothrow forms count and handle zero size like the throwing ones, but return null on failure.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}

// Every delete form goes to __libc_free whatever size or alignment it is given, since all memory
// here came from __libc_malloc or __libc_memalign.
void operator delete(void* p) noexcept
{
    __libc_free(p);
}

void operator delete[](void* p) noexcept
{
    __libc_free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    __libc_free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    __libc_free(p);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    __libc_free(p);
}

void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}

void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    __libc_free(p);
}

namespace zundrel::test
{
// These affect only the calling thread's counters; other threads keep counting, or not, on their
// own.
void startCountingAllocations() noexcept
{
    allocationsOnThisThread.start();
}

long stopCountingAllocations() noexcept
{
    return allocationsOnThisThread.stop();
}

void startCountingLocks() noexcept
{
    locksOnThisThread.start();
}

long stopCountingLocks() noexcept
{
    return locksOnThisThread.stop();
}
} // namespace zundrel::test
