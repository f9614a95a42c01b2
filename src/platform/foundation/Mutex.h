#pragma once
// The project's mutex: a std::mutex that, in debug builds, counts the locks the calling thread holds, so that
// waiting for another thread while holding one (RunLoop::performAndWait, which waits for the main thread) can be
// caught where it happens instead of as a rare deadlock. Use it as a std::mutex (lock_guard, unique_lock,
// scoped_lock; condition_variable_any to wait on it). Release builds count nothing.
#include <mutex>

namespace lumentra::fnd {

namespace detail {
#ifndef NDEBUG
inline thread_local int t_heldLocks = 0;
#endif
} // namespace detail

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock()
    {
        m_mutex.lock();
        held(1);
    }
    bool try_lock()
    {
        if (!m_mutex.try_lock()) return false;
        held(1);
        return true;
    }
    void unlock()
    {
        held(-1);
        m_mutex.unlock();
    }

    // How many project mutexes the calling thread holds (always 0 in release builds).
    static int heldByCurrentThread()
    {
#ifndef NDEBUG
        return detail::t_heldLocks;
#else
        return 0;
#endif
    }

private:
    static void held([[maybe_unused]] int change)
    {
#ifndef NDEBUG
        detail::t_heldLocks += change;
#endif
    }
    std::mutex m_mutex;
};

} // namespace lumentra::fnd
