#include <utility>
#include <vector>

#include "foundation/Assert.h"
#include "foundation/Log.h"
#include "ui/core/Application.h"

namespace lumentra::ui {

int64_t Application::beginBackgroundTask(std::function<void()> expirationHandler)
{
    std::lock_guard lock(m_backgroundTasksMutex);
    const int64_t task = ++m_lastBackgroundTask;
    m_backgroundTasks[task] = BackgroundTask { std::move(expirationHandler) };
    return task;
}

void Application::endBackgroundTask(int64_t task)
{
    std::lock_guard lock(m_backgroundTasksMutex);
    if (m_backgroundTasks.erase(task) == 0) {
        // A second end of one task means two owners each believed it theirs: told loudly, as the work the task
        // guarded may have been cut short.
        ++m_backgroundTaskFaults;
        fnd::logf(fnd::LogLevel::Error, "Application: ending background task %lld, which is not open",
            static_cast<long long>(task));
    }
}

void Application::expireBackgroundTasks()
{
    LUMENTRA_ASSERT_MAIN_THREAD();
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(m_backgroundTasksMutex);
        for (auto& [task, open] : m_backgroundTasks) {
            if (open.expirationHandler) handlers.push_back(std::exchange(open.expirationHandler, nullptr));
        }
    }
    // Outside the lock: a handler ends its task, and may begin another.
    for (auto& handler : handlers) handler();
}

size_t Application::openBackgroundTaskCount() const
{
    std::lock_guard lock(m_backgroundTasksMutex);
    return m_backgroundTasks.size();
}

int Application::backgroundTaskFaults() const
{
    std::lock_guard lock(m_backgroundTasksMutex);
    return m_backgroundTaskFaults;
}

} // namespace lumentra::ui
