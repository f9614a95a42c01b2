#include "foundation/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/BackgroundWork.h"
#include "foundation/Log.h"

namespace lumentra::fnd {

namespace {

// The threads started and not yet ended. Never destroyed: a detached thread may end after static destruction.
struct Registry {
    std::mutex mutex;
    std::list<Thread::Record> live;
    // The ids of the threads that ended last: off the list, they may still be leaving the kernel's.
    static constexpr size_t kEndedKept = 64;
    pid_t ended[kEndedKept] {};
    size_t nextEnded = 0;
};

Registry& registry()
{
    static Registry* shared = new Registry;
    return *shared;
}

// The names of the threads running, by kernel id, for a crash handler: a fixed table of atomics, filled as a thread
// starts and cleared as it ends, that a signal handler reads without a lock. A slot's id is 0 when free and -1
// while its name is written.
struct NameSlot {
    std::atomic<pid_t> id { 0 };
    std::atomic<char> name[Thread::kMaxRecordedName + 1] {};
};
NameSlot g_names[Thread::kNameSlots];

// The slot taken, or -1 when every slot is in use.
int recordName(pid_t id, const std::string& name)
{
    for (size_t i = 0; i < Thread::kNameSlots; ++i) {
        NameSlot& slot = g_names[i];
        pid_t free = 0;
        if (!slot.id.compare_exchange_strong(free, -1, std::memory_order_acquire)) continue;
        const size_t length = std::min(name.size(), Thread::kMaxRecordedName);
        for (size_t at = 0; at <= Thread::kMaxRecordedName; ++at)
            slot.name[at].store(at < length ? name[at] : '\0', std::memory_order_relaxed);
        slot.id.store(id, std::memory_order_release);
        return int(i);
    }
    return -1;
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
    int nameSlot = -1;
    ~Tracked()
    {
        if (!isListed) return;
        if (nameSlot >= 0) g_names[nameSlot].id.store(0, std::memory_order_release);
        {
            Registry& threads = registry();
            std::lock_guard lock(threads.mutex);
            threads.ended[threads.nextEnded++ % Registry::kEndedKept] = listed->id;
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
        record.nameSlot = recordName(::gettid(), name);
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

std::vector<Thread::Record> Thread::libraryThreads()
{
    std::set<pid_t> ours { ::getpid() };
    {
        Registry& registered = registry();
        std::lock_guard lock(registered.mutex);
        for (const Record& record : registered.live) ours.insert(record.id);
        ours.insert(std::begin(registered.ended), std::end(registered.ended));
    }
    std::vector<Record> threads;
    std::error_code error;
    std::filesystem::directory_iterator tasks("/proc/self/task", error);
    if (error) return {};
    for (; tasks != std::filesystem::directory_iterator(); tasks.increment(error)) {
        if (error) break;
        const std::string entry = tasks->path().filename().string();
        if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto id = pid_t(std::stol(entry));
        if (ours.count(id)) continue;
        // A thread that ended meanwhile has no name left to read.
        std::ifstream comm(tasks->path() / "comm");
        std::string name;
        if (!std::getline(comm, name)) continue;
        threads.push_back({ name, id });
    }
    std::sort(threads.begin(), threads.end(), [](const Record& a, const Record& b) { return a.id < b.id; });
    return threads;
}

bool Thread::liveThreadName(pid_t id, char* buffer, size_t capacity)
{
    if (id <= 0 || capacity == 0) return false;
    for (NameSlot& slot : g_names) {
        if (slot.id.load(std::memory_order_acquire) != id) continue;
        const size_t room = std::min(capacity - 1, kMaxRecordedName);
        size_t at = 0;
        for (; at < room; ++at) {
            const char c = slot.name[at].load(std::memory_order_relaxed);
            if (!c) break;
            buffer[at] = c;
        }
        buffer[at] = '\0';
        // The thread ended and its slot went to another while the name was read: not its name.
        if (slot.id.load(std::memory_order_acquire) == id) return true;
        buffer[0] = '\0';
        return false;
    }
    return false;
}

int Thread::availableProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace lumentra::fnd
