#include "foundation/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <list>
#include <mutex>
#include <thread>

#include "foundation/BackgroundWork.h"
#include "foundation/Log.h"

namespace lumentra::fnd {

namespace {

// The threads started and not yet ended. Never destroyed: a detached thread may end after static destruction.
struct Registry {
    std::mutex mutex;
    std::list<Thread::Record> live;
};

Registry& registry()
{
    static Registry* shared = new Registry;
    return *shared;
}

// A stack overflow raises SIGSEGV on a stack with no room left to handle it: a crash handler installed with
// SA_ONSTACK runs on this one instead. The stack that was there before (a sanitizer's) comes back at the end.
class AlternateSignalStack {
public:
    static constexpr size_t kSize = 64 * 1024;
    AlternateSignalStack()
    {
        m_memory = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_memory == MAP_FAILED) return;
        stack_t stack { m_memory, 0, kSize };
        if (::sigaltstack(&stack, &m_previous) != 0) {
            ::munmap(m_memory, kSize);
            m_memory = MAP_FAILED;
        }
    }
    ~AlternateSignalStack()
    {
        if (m_memory == MAP_FAILED) return;
        ::sigaltstack(&m_previous, nullptr);
        ::munmap(m_memory, kSize);
    }
    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

private:
    void* m_memory = MAP_FAILED;
    stack_t m_previous {};
};

} // namespace

// The first thread-local object of a thread started here, so the last one destroyed: the thread counts as
// running until everything else it kept per thread (its run loop, caches) is gone.
struct Thread::Tracked {
    std::shared_ptr<BackgroundWork::Entry> entry; // none on a Joinable's thread
    bool isListed = false;
    std::list<Thread::Record>::iterator listed;
    ~Tracked()
    {
        if (!isListed) return;
        {
            Registry& threads = registry();
            std::lock_guard lock(threads.mutex);
            threads.live.erase(listed);
        }
        if (entry) BackgroundWork::ended(entry);
    }

    // The body of every thread started here: listed, named, with its alternate stack, until `work` ends.
    static void run(const std::string& name, std::shared_ptr<BackgroundWork::Entry> entry, Work& work)
    {
        Tracked& record = tracked();
        {
            Registry& threads = registry();
            std::lock_guard lock(threads.mutex);
            record.listed = threads.live.insert(threads.live.end(), Record { name, ::gettid() });
            record.isListed = true;
        }
        record.entry = std::move(entry);
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        const AlternateSignalStack signalStack;
        try {
            work(record.entry ? BackgroundWork::stopToken(*record.entry) : std::stop_token());
        } catch (const std::exception& e) {
            logf(LogLevel::Error, "thread \"%s\" ended by an exception: %s", name.c_str(), e.what());
        } catch (...) {
            logf(LogLevel::Error, "thread \"%s\" ended by an exception", name.c_str());
        }
        // What the work captured goes before the thread counts as ended.
        work = nullptr;
    }
};

Thread::Tracked& Thread::tracked()
{
    thread_local Tracked record;
    return record;
}

void Thread::detachNewThread(const std::string& name, Work work)
{
    std::shared_ptr<BackgroundWork::Entry> entry = BackgroundWork::started(name);
    try {
        std::thread([entry, name, work = std::move(work)]() mutable { Tracked::run(name, entry, work); }).detach();
    } catch (...) {
        BackgroundWork::ended(entry);
        throw;
    }
}

struct Thread::Joinable::Handle {
    std::thread thread;
};

Thread::Joinable::Joinable() = default;

Thread::Joinable::Joinable(Joinable&& other) noexcept = default;

Thread::Joinable& Thread::Joinable::operator=(Joinable&& other) noexcept
{
    if (this != &other) {
        join();
        m_handle = std::move(other.m_handle);
    }
    return *this;
}

Thread::Joinable::~Joinable()
{
    join();
}

bool Thread::Joinable::joinable() const
{
    return m_handle && m_handle->thread.joinable();
}

void Thread::Joinable::join()
{
    if (joinable()) m_handle->thread.join();
    m_handle.reset();
}

Thread::Joinable Thread::startJoinable(const std::string& name, std::function<void()> work)
{
    Joinable joinable;
    joinable.m_handle = std::make_unique<Joinable::Handle>();
    Work body = [work = std::move(work)](std::stop_token) { work(); };
    joinable.m_handle->thread
        = std::thread([name, body = std::move(body)]() mutable { Tracked::run(name, nullptr, body); });
    return joinable;
}

void Thread::detachNewThread(const std::string& name, std::function<void()> work)
{
    detachNewThread(name, [work = std::move(work)](std::stop_token) { work(); });
}

std::string Thread::currentName()
{
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return {};
    return name;
}

bool Thread::isTracked()
{
    return tracked().entry != nullptr;
}

std::stop_token Thread::currentStopToken()
{
    const Tracked& record = tracked();
    return record.entry ? BackgroundWork::stopToken(*record.entry) : std::stop_token();
}

std::vector<Thread::Record> Thread::liveThreads()
{
    Registry& threads = registry();
    std::lock_guard lock(threads.mutex);
    return { threads.live.begin(), threads.live.end() };
}

int Thread::availableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace lumentra::fnd
