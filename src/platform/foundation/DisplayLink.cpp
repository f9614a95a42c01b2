#include "foundation/DisplayLink.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/Assert.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/Timer.h"

namespace lumentra::fnd {

namespace {
constexpr double kDueSlack = 1e-9;
}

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
    // The timer fires once; the next one is made for the next step due.
    m_timer = nullptr;
    const double now = Clock::now();
    std::vector<uint64_t> due;
    for (Entry& entry : m_entries) {
        // A timer set for a moment lands on it to within a rounding of the clock's reading.
        if (entry.due > now + kDueSlack) continue;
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
    if (m_timer && m_fireDate == next) return;
    if (m_timer) m_timer->invalidate();
    const double now = Clock::now();
    // Set from the clock's reading, so that the timer falls due at the step's moment, not an interval rounded
    // from another start.
    m_fireDate = next;
    m_timer = RunLoop::main().addTimer(std::max(next - now, 0.0), Repeats::No, [this](Timer&) { fire(); });
}

} // namespace lumentra::fnd
