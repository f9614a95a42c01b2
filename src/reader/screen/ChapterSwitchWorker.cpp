#include "reader/screen/ChapterSwitchWorker.h"

#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "foundation/Log.h"
#include "foundation/Operation.h"

namespace lumentra {

ChapterSwitchWorker::ChapterSwitchWorker() = default;

// A queue that goes on the thread releasing it waits for its running operation; one that goes on its own thread
// does not. A switch still running is handed the queue: an operation queued after it holds the queue's last
// reference and lets go of it on the queue's thread once that switch has ended.
ChapterSwitchWorker::~ChapterSwitchWorker()
{
    m_queue->cancelAllOperations();
    if (m_queue->operationCount() == 0) return;
    m_queue->addOperationWithBlock([queue = m_queue](const fnd::Operation&) mutable { queue.reset(); });
    // Should that operation have run already, the switch has ended and the queue's end here waits for nothing.
    m_queue.reset();
}

void ChapterSwitchWorker::enqueue(std::shared_ptr<epubPager> pager,
    std::vector<std::shared_ptr<epubContentsElement>> contents, ChapterSwitchRequest request, Completion completion)
{
    // What the switch holds goes with the block, before the next switch starts.
    m_queue->addOperationWithBlock(
        [pager = std::move(pager), contents = std::move(contents), request = std::move(request),
            completion = std::move(completion)](const fnd::Operation&) {
            ChapterSwitchResult result { request.chapterNum, false };
            try {
                if (pager) result = perform(*pager, contents, request);
            } catch (const std::exception& e) {
                fnd::logf(fnd::LogLevel::Error, "chapter switch to %d failed: %s", request.chapterNum, e.what());
            }
            if (completion) completion(result);
        });
}

size_t ChapterSwitchWorker::outstanding() const
{
    return m_queue->operationCount();
}

ChapterSwitchResult ChapterSwitchWorker::perform(epubPager& pager,
    const std::vector<std::shared_ptr<epubContentsElement>>& contents, const ChapterSwitchRequest& request)
{
    ChapterSwitchResult result { request.chapterNum, false };
    if (request.chapterFilename) {
        result.linkTargetMissing
            = pager.setFile(*request.chapterFilename, request.chapterAnchor.value_or("")) != epubPager::StatusDone;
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
