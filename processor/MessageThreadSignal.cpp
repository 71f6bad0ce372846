#include "processor/MessageThreadSignal.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

namespace zundrel
{
struct MessageThreadSignal::Shared
{
    explicit Shared(std::function<void()> onSignal)
        : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), callback(std::move(onSignal))
    {
    }

    ~Shared()
    {
        if (fd >= 0)
            ::close(fd);
    }

    void deliver()
    {
        std::uint64_t rings = 0;
        [[maybe_unused]] const auto read = ::read(fd, &rings, sizeof rings);
        // Cleared before the callback runs, so that a ring during the callback makes another delivery.
        pending.store(false);
        const std::scoped_lock lock(callbackLock);
        if (callback)
            callback();
    }

    const int fd;
    std::atomic<bool> pending{false};
    // Taken on the message thread and by the owner's destructor, never by ring().
    std::mutex callbackLock;
    std::function<void()> callback;
};

MessageThreadSignal::MessageThreadSignal(std::function<void()> callback)
    : shared(std::make_shared<Shared>(std::move(callback)))
{
    // Without a descriptor (the process has run out of them) rings are lost; nothing else depends on them.
    if (shared->fd >= 0)
        juce::LinuxEventLoop::registerFdCallback(shared->fd, [state = shared](int) { state->deliver(); });
}

MessageThreadSignal::~MessageThreadSignal()
{
    if (shared->fd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(shared->fd);
    const std::scoped_lock lock(shared->callbackLock);
    shared->callback = nullptr;
}

void MessageThreadSignal::ring() noexcept
{
    if (shared->fd < 0 || shared->pending.exchange(true))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(shared->fd, &one, sizeof one);
}
} // namespace zundrel
