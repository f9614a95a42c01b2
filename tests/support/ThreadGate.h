#pragma once
// A gate a worker thread stops at, for tests that must look while work is surely under way on that thread, however
// fast the build does it. Header only.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lumentra::test {

// Threads that reach `holdHere` wait there until the gate is opened; a test waits until one has arrived.
class ThreadGate {
public:
    // Called on the worker: reports it held, then waits until opened (at once once open).
    void holdHere()
    {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    // Waits (on the worker's progress, not on a clock) until a thread is held; false if none came within `limit`.
    bool waitUntilHeld(std::chrono::seconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_held; });
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};

} // namespace lumentra::test
