/*
 * Keeps a process-wide list of the work now running, so that the process can ask it to stop and
 * wait for it before ending. A Hold enters its work when made and takes it out when destroyed.
 * finish sends the stop request, then sleeps on a condition variable that each ending work
 * signals. One mutex guards the lists, and the first work started installs an exit hook that calls
 * finish.
 */
#include "foundation/BackgroundWork.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

#include "foundation/Log.h"
#include "foundation/Thread.h"

namespace lumentra::fnd {

// Shared between the work and a requestStop under way, so the stop source stays valid if the work
// ends meanwhile.
struct BackgroundWork::Entry {
    uint64_t id = 0;
    std::string name;
    std::stop_source stop;
};

struct BackgroundWork::Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<uint64_t, std::shared_ptr<Entry>> running; // by start order
    std::map<uint64_t, std::function<void()>> stoppers;
    // Entries and stoppers draw from the same counter, so an id is never used twice; as ids grow,
    // the map of entries stays in start order.
    uint64_t nextId = 1;
    std::once_flag exitHook;
};

namespace {

void finishAtExit()
{
    BackgroundWork::finish();
}

} // namespace

BackgroundWork::Registry& BackgroundWork::registry()
{
    // Never destroyed: threads still running while the process ends reach it.
    static Registry* shared = new Registry;
    return *shared;
}

std::shared_ptr<BackgroundWork::Entry> BackgroundWork::started(const std::string& name)
{
    Registry& r = registry();
    std::call_once(r.exitHook, [] { std::atexit(finishAtExit); });
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    std::lock_guard lock(r.mutex);
    entry->id = r.nextId++;
    r.running.emplace(entry->id, entry);
    return entry;
}

std::stop_token BackgroundWork::stopToken(const Entry& entry)
{
    return entry.stop.get_token();
}

void BackgroundWork::ended(const std::shared_ptr<Entry>& entry)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // The entry goes before the signal, both under the lock, so a woken waiter counts without it.
    r.running.erase(entry->id);
    r.changed.notify_all();
}

BackgroundWork::Hold::Hold(const std::string& name)
    : m_entry(started(name))
{
}

BackgroundWork::Hold::~Hold()
{
    ended(m_entry);
}

std::stop_token BackgroundWork::Hold::stopToken() const
{
    return BackgroundWork::stopToken(*m_entry);
}

uint64_t BackgroundWork::addStopper(std::function<void()> stopper)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const uint64_t id = r.nextId++;
    r.stoppers.emplace(id, std::move(stopper));
    return id;
}

void BackgroundWork::removeStopper(uint64_t id)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.stoppers.erase(id);
}

size_t BackgroundWork::runningCount()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.running.size();
}

std::vector<std::string> BackgroundWork::runningNames()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& [id, entry] : r.running) names.push_back(entry->name);
    return names;
}

// Only asks and doesn't wait. Work that starts after the lists were copied gets no request from
// this call.
void BackgroundWork::requestStop()
{
    // Stop callbacks and stoppers run the owners' code: none of it may run under the registry's lock.
    std::vector<std::shared_ptr<Entry>> entries;
    std::vector<std::function<void()>> stoppers;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        for (const auto& [id, entry] : r.running) entries.push_back(entry);
        for (const auto& [id, stopper] : r.stoppers) stoppers.push_back(stopper);
    }
    // Stoppers run on the calling thread, before any stop token is triggered.
    for (const std::function<void()>& stopper : stoppers) stopper();
    for (const std::shared_ptr<Entry>& entry : entries) entry->stop.request_stop();
}

bool BackgroundWork::waitUntilIdle(double timeoutSeconds)
{
    Registry& r = registry();
    // A tracked thread that waits here is itself in the list and can't end until the wait does, so
    // one entry is allowed to remain. With three running, the caller included, the wait ends when
    // one is left.
    const size_t self = Thread::isTracked() ? 1 : 0;
    std::unique_lock lock(r.mutex);
    // The condition is tested before sleeping, so an idle registry answers true even with a
    // timeout of 0.
    return r.changed.wait_for(
        lock, std::chrono::duration<double>(timeoutSeconds), [&] { return r.running.size() <= self; });
}

bool BackgroundWork::finish(double timeoutSeconds)
{
    requestStop();
    if (waitUntilIdle(timeoutSeconds)) return true;
    std::string names;
    // The names are read after the wait has given up, under a fresh lock, so work that ended in
    // between isn't listed.
    for (const std::string& name : runningNames()) names += (names.empty() ? "" : ", ") + name;
    logf(LogLevel::Error, "background work still running after %.0f s: %s", timeoutSeconds, names.c_str());
    return false;
}

} // namespace lumentra::fnd
