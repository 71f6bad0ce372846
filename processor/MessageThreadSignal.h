#pragma once

#include <functional>
#include <memory>

namespace zundrel
{
// Runs a callback on the message thread soon after ring() was called on any thread, the audio thread included.
// ring() is real-time safe: it takes no lock, allocates nothing and posts no message; the first ring() since the last
// delivery writes eight bytes to an eventfd that the message thread's event loop watches, later ones only find that
// done. Any number of rings before a delivery make one delivery. Nothing runs while nobody rings: no timer, no
// polling of our own.
class MessageThreadSignal
{
public:
    explicit MessageThreadSignal(std::function<void()> callback);
    ~MessageThreadSignal();

    void ring() noexcept;

private:
    // Shared with the event loop's copy of the fd callback, which may still be running on the message thread while
    // the owner is destroyed on another.
    struct Shared;
    std::shared_ptr<Shared> shared;

    MessageThreadSignal(const MessageThreadSignal&) = delete;
    MessageThreadSignal& operator=(const MessageThreadSignal&) = delete;
};
} // namespace zundrel
