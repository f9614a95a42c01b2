#pragma once
// The one clock that everything moving on screen steps by: view and layer animations, the page turn and the
// shade's fade add a tick here instead of keeping a timer of their own.
//
// The link keeps a single timer on the main run loop, due when the earliest tick wants its next step. Each
// firing reads the clock once and calls, with that reading, every tick whose step has come, in the order they
// were added; so animations started in one turn step together, in one turn of the loop, and the window
// composites them once. With no tick left the timer goes, and the loop sleeps until other work comes.
//
// A tick steps every `interval` seconds of Clock time from when it was added (a frame, a sixtieth of a second,
// unless it keeps a step of its own, as the page turn does). Steps it missed are dropped, as a repeating timer's
// are: after a late step the next one is the first whole interval after it. Under the virtual clock the link
// moves only as a test advances time. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace lumentra::fnd {

class Timer;

class DisplayLink {
public:
    static constexpr double kFrameInterval = 1.0 / 60;
    // Called with the clock's reading at this firing, the same for every tick it calls.
    using Tick = std::function<void(double timestamp)>;

    // A tick's place on the link: removes the tick when reset or destroyed, even from inside that tick (which
    // then finishes its call and is not called again). Movable, not copyable.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept;
        ~Subscription() { reset(); }
        void reset();
        bool isActive() const { return m_id != 0; }

    private:
        friend class DisplayLink;
        explicit Subscription(uint64_t id)
            : m_id(id)
        {
        }
        uint64_t m_id = 0;
    };

    // The main run loop's link; never destroyed.
    static DisplayLink& main();

    // Calls `tick` every `interval` seconds (at least 0.0001) from now until the answer goes.
    [[nodiscard]] Subscription add(Tick tick, double interval = kFrameInterval);

    // The link's timer is on the run loop: a tick is added.
    bool isRunning() const { return m_timer != nullptr; }
    size_t tickCount() const { return m_entries.size(); }

    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

private:
    struct Entry {
        uint64_t id;
        double interval;
        double due;
        // Shared, so that a tick removed while it runs outlives its call.
        std::shared_ptr<Tick> tick;
    };

    DisplayLink() = default;
    void remove(uint64_t id);
    void fire();
    void schedule();

    std::vector<Entry> m_entries;
    std::shared_ptr<Timer> m_timer;
    // The step the timer was made for.
    double m_fireDate = 0;
    uint64_t m_nextId = 1;
};

} // namespace lumentra::fnd
