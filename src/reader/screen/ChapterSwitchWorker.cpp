#include "reader/screen/ChapterSwitchWorker.h"

#include <pthread.h>

#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "foundation/Log.h"

namespace lumentra {

ChapterSwitchWorker::ChapterSwitchWorker()
    : m_thread([this] { run(); })
{
}

ChapterSwitchWorker::~ChapterSwitchWorker()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_all();
    m_thread.join();
}

void ChapterSwitchWorker::enqueue(std::shared_ptr<epubPager> pager,
    std::vector<std::shared_ptr<epubContentsElement>> contents, ChapterSwitchRequest request, Completion completion)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_jobs.push_back({ std::move(pager), std::move(contents), std::move(request), std::move(completion) });
    }
    m_wake.notify_one();
}

size_t ChapterSwitchWorker::outstanding() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.size() + (m_running ? 1 : 0);
}

void ChapterSwitchWorker::run()
{
    pthread_setname_np(pthread_self(), "chapter-switch");
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_stopping) return;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_running = true;
        lock.unlock();
        ChapterSwitchResult result { job.request.chapterNum, false };
        try {
            if (job.pager) result = perform(*job.pager, job.contents, job.request);
        } catch (const std::exception& e) {
            fnd::logf(fnd::LogLevel::Error, "chapter switch to %d failed: %s", job.request.chapterNum, e.what());
        }
        if (job.completion) job.completion(result);
        // What the switch held goes before the next one starts.
        job = Job();
        lock.lock();
        m_running = false;
    }
}

ChapterSwitchResult ChapterSwitchWorker::perform(epubPager& pager,
    const std::vector<std::shared_ptr<epubContentsElement>>& contents, const ChapterSwitchRequest& request)
{
    ChapterSwitchResult result { request.chapterNum, false };
    if (request.chapterFilename) {
        pager.setFile(*request.chapterFilename, request.chapterAnchor.value_or(""));
        return result;
    }
    for (const auto& entry : contents) {
        if (entry && entry->readOrder() == request.chapterNum) {
            pager.setChapterWithDescription(entry, request.symbolOffset, true);
            return result;
        }
    }
    if (contents.empty() || !contents.front()) return result;
    result.chapter = contents.front()->readOrder();
    result.fellBack = true;
    pager.setChapterWithDescription(contents.front(), 0, true);
    return result;
}

} // namespace lumentra
