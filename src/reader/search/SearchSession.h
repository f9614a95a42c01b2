#pragma once
// What a reading screen shares with its search threads: the pager it shows now (published by the main thread
// each time it builds one: on first showing, after a rotation to the other family and after a font change),
// whether the screen has closed, and the generation of the search the reader began last.
//
// A search waits here until the shown pager has laid out the whole book. The wait sleeps on a condition that
// "parserLoaded" and "pagerCriticalError" (of any pager) wake, and wakes by itself every second; each time it
// asks again for the shown pager, so a rotation while it waits (which aborts the old pager and publishes a new
// one) only makes it wait for the new one. It ends without a pager when the screen closes, when the shown pager
// failed, when a newer search began, or when the thread is asked to stop. Any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "foundation/NotificationCenter.h"

namespace lumentra {

class epubPager;

class SearchSession : public std::enable_shared_from_this<SearchSession> {
public:
    static constexpr double kWakeSeconds = 1.0;

    static std::shared_ptr<SearchSession> create();
    ~SearchSession();
    SearchSession(const SearchSession&) = delete;
    SearchSession& operator=(const SearchSession&) = delete;

    // The shown pager (may be null before the first one).
    void publishPager(std::shared_ptr<epubPager> pager);
    std::shared_ptr<epubPager> currentPager() const;

    // The screen closed: every wait ends, and runs still scanning stop at the next chapter.
    void close();
    bool closed() const { return m_closed.load(); }

    // Starts a new generation (a new search, or the old one dropped) and answers it.
    uint64_t beginGeneration();
    uint64_t generation() const { return m_generation.load(); }

    // The shown pager once it has laid out the whole book; null when the screen closed, the shown pager
    // failed, `stop` was requested or (when given) the generation moved past `generation` first.
    std::shared_ptr<epubPager> waitForLoadedPager(
        std::stop_token stop = {}, std::optional<uint64_t> generation = std::nullopt);
    // Wakes every wait to look again.
    void wake();

    // Search threads asked for and not ended (counted by RunningSearch).
    int runningSearches() const { return m_running.load(); }
    // Threads that have waited at least once.
    int waitingSearches() const { return m_waiting.load(); }

    // Counts a search thread for its lifetime.
    class RunningSearch {
    public:
        explicit RunningSearch(std::shared_ptr<SearchSession> session);
        ~RunningSearch();
        RunningSearch(const RunningSearch&) = delete;
        RunningSearch& operator=(const RunningSearch&) = delete;

    private:
        std::shared_ptr<SearchSession> m_session;
    };

private:
    struct Passkey { };

public:
    explicit SearchSession(Passkey) { }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::shared_ptr<epubPager> m_pager;
    std::atomic<bool> m_closed { false };
    std::atomic<uint64_t> m_generation { 0 };
    std::atomic<int> m_running { 0 };
    std::atomic<int> m_waiting { 0 };
    fnd::ScopedObserver m_loadedObserver;
    fnd::ScopedObserver m_failedObserver;
};

} // namespace lumentra
