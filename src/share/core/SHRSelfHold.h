#pragma once
// An object's reference to itself while it waits for a reply that nothing else keeps it alive for (a service's
// send, a login check on another thread). Holding again while held keeps the one reference. A release lets go at
// most once: a second release, or one without a hold, does nothing. The reference is dropped on the main
// thread's next turn, so that the releasing code may go on using the object and the last owner of a controller
// lets go of it where controllers live. Any thread.
#include <memory>
#include <mutex>

namespace lumentra {

class SHRSelfHold {
public:
    SHRSelfHold() = default;
    SHRSelfHold(const SHRSelfHold&) = delete;
    SHRSelfHold& operator=(const SHRSelfHold&) = delete;
    // A hold still in place when its owner goes (it cannot, as the hold keeps the owner) needs nothing done.
    ~SHRSelfHold() = default;

    void hold(std::shared_ptr<const void> self);
    void release();
    bool isHeld() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const void> m_self;
};

} // namespace lumentra
