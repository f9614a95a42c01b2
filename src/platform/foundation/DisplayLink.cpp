#include "foundation/DisplayLink.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/Assert.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"

namespace lumentra::fnd {

DisplayLink::Subscription& DisplayLink::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void DisplayLink::Subscription::reset()
{
    if (const uint64_t id = std::exchange(m_id, 0)) DisplayLink::main().remove(id);
}

DisplayLink& DisplayLink::main()
{
    static DisplayLink* link = new DisplayLink();
    return *link;
}

DisplayLink::Subscription DisplayLink::add(Tick tick, double interval)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    interval = std::max(interval, 0.0001);
    const uint64_t id = m_nextId++;
    m_entries.push_back({ id, interval, Clock::now() + interval, std::make_shared<Tick>(std::move(tick)) });
    schedule();
    return Subscription(id);
}

void DisplayLink::remove(uint64_t id)
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    auto entry = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
    if (entry == m_entries.end()) return;
    // Released once the list is whole again: what the tick holds may leave the link in its destructor.
    const std::shared_ptr<Tick> gone = std::move(entry->tick);
    m_entries.erase(entry);
    schedule();
}

void DisplayLink::fire()
{
    const double now = Clock::now();
    std::vector<uint64_t> due;
    for (Entry& entry : m_entries) {
        if (entry.due > now) continue;
        due.push_back(entry.id);
        // Missed steps are dropped: the next one is the first whole interval after now.
        const double behind = std::max(0.0, now - entry.due);
        entry.due += (std::floor(behind / entry.interval) + 1) * entry.interval;
    }
    for (const uint64_t id : due) {
        // A tick may remove any tick, itself included, or add new ones (which wait for their first step).
        auto entry = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry& e) { return e.id == id; });
        if (entry == m_entries.end()) continue;
        const std::shared_ptr<Tick> tick = entry->tick;
        (*tick)(now);
    }
    schedule();
}

void DisplayLink::schedule()
{
    if (m_entries.empty()) {
        if (m_timer) std::exchange(m_timer, nullptr)->invalidate();
        return;
    }
    double next = m_entries.front().due;
    for (const Entry& entry : m_entries) next = std::min(next, entry.due);
    if (!m_timer) {
        m_timer = RunLoop::main().addTimer(
            std::max(next - Clock::now(), 0.0001), Repeats::Yes, [this](Timer&) { fire(); });
    }
    // Set exactly: a step due at a time must fire at that time, not at one rounded from an interval.
    if (m_timer->fireDate() != next) m_timer->setFireDate(next);
}

} // namespace lumentra::fnd
