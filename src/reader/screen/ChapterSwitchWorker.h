#pragma once
// The serial queue that moves a reading screen's pagers between chapters: switches run one at a time, in the
// order they were asked for, on a thread the queue starts when there is work and lets go when there is none.
// Each switch carries everything it touches (the pager it was asked of, the contents list); its result goes back
// to the main thread through the completion it was given, which holds the screen only weakly. Releasing the worker
// drops the switches not yet started and waits for none: the running one goes on to its end on the worker's
// thread, with what it holds, and the queue ends there after it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/OperationQueue.h"

namespace lumentra {

class epubContentsElement;
class epubPager;

struct ChapterSwitchRequest {
    // Read order of the target chapter and the character offset in it.
    int chapterNum = 0;
    long symbolOffset = 0;
    // A link target: a chapter file and, optionally, an anchor in it.
    std::optional<std::string> chapterFilename;
    std::optional<std::string> chapterAnchor;
};

struct ChapterSwitchResult {
    // The read order the pager was sent to.
    int chapter = 0;
    // No contents entry had the asked read order: the first entry at offset 0 was taken instead.
    bool fellBack = false;
    // The link target is not in the book (no such file, or no such anchor in it): the pager stayed where it was.
    bool linkTargetMissing = false;
};

class ChapterSwitchWorker {
public:
    using Completion = std::function<void(const ChapterSwitchResult&)>;

    ChapterSwitchWorker();
    ~ChapterSwitchWorker();
    ChapterSwitchWorker(const ChapterSwitchWorker&) = delete;
    ChapterSwitchWorker& operator=(const ChapterSwitchWorker&) = delete;

    // Queues a switch of `pager` (kept alive until the switch ends) over `contents`; `completion` runs on the
    // worker once the pager has moved (or failed to: a pager that raises is left where it is).
    void enqueue(std::shared_ptr<epubPager> pager, std::vector<std::shared_ptr<epubContentsElement>> contents,
        ChapterSwitchRequest request, Completion completion);
    // Switches queued or running.
    size_t outstanding() const;

    // The move itself, on the calling thread.
    static ChapterSwitchResult perform(epubPager& pager,
        const std::vector<std::shared_ptr<epubContentsElement>>& contents, const ChapterSwitchRequest& request);

private:
    // Shared with the last operation of a worker released mid-switch, which lets go of it on the queue's thread.
    std::shared_ptr<fnd::OperationQueue> m_queue = std::make_shared<fnd::OperationQueue>("chapter-switch", 1);
};

} // namespace lumentra
