#include "share/ui/SHROfflineSharer.h"

#include "foundation/FileManager.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "share/ui/SHR.h"
#include "share/ui/SHROfflineQueue.h"
#include "share/ui/SHRSharerRegistry.h"

namespace lumentra {

namespace {
// The entry's item without its picture and bytes: those are read when the replay needs them.
fnd::Value withoutPayload(fnd::Value item)
{
    item.remove("image");
    item.remove("data");
    return item;
}
} // namespace

SHROfflineSharer::SHROfflineSharer(fnd::Value item, std::string sharerId, std::string uid)
    : m_item(std::move(item))
    , m_sharerId(std::move(sharerId))
    , m_uid(std::move(uid))
{
}

SHROfflineSharer::~SHROfflineSharer() = default;

bool SHROfflineSharer::shouldRun() const
{
    return !isCancelled() && !isFinished() && !m_readyToFinish.load();
}

void SHROfflineSharer::cancel()
{
    fnd::Operation::cancel();
    m_stop.request_stop();
    std::lock_guard lock(m_mutex);
    m_wake.notify_all();
}

void SHROfflineSharer::main()
{
    if (!shouldRun()) return;
    auto self = std::static_pointer_cast<SHROfflineSharer>(shared_from_this());
    fnd::RunLoop::main().performAndWait([self] { self->share(); }, m_stop.get_token());
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !shouldRun(); });
    }
    // Cut short (the application goes): the entry stays for the next launch; the sharer goes where it lives.
    if (!m_readyToFinish.load()) fnd::RunLoop::main().perform([self] { self->m_sharer.reset(); });
}

SHRItem SHROfflineSharer::rebuildItem() const
{
    SHRItem item = SHRItem::itemFromDictionary(withoutPayload(m_item));
    const std::string sideFile = fnd::appendingPathComponent(SHROfflineQueue::offlineQueuePath(), m_uid);
    const std::optional<fnd::Data> stored = fnd::FileManager::defaultManager().contentsAtPath(sideFile);
    if (item.shareType == SHRShareTypeImage) {
        if (stored && !stored->empty()) item.image = gfx::Image::withData(stored->data(), stored->size());
        if (!item.image) item.image = SHRItem::itemFromDictionary(m_item).image;
    } else if (item.shareType == SHRShareTypeFile) {
        if (stored)
            item.data = *stored;
        else if (const fnd::Value* data = m_item.find("data"); data && data->isData())
            item.data = data->asData();
    }
    return item;
}

void SHROfflineSharer::share()
{
    m_sharer = SHRSharerRegistry::create(m_sharerId);
    if (!m_sharer) return finish();
    auto self = std::static_pointer_cast<SHROfflineSharer>(shared_from_this());
    m_sharer->setShareDelegate(std::shared_ptr<SHRSharerDelegate>(self, static_cast<SHRSharerDelegate*>(this)));
    m_sharer->setQuiet(true);
    m_sharer->setItem(std::make_shared<SHRItem>(SHRItem::itemFromDictionary(withoutPayload(m_item))));
    // Without a login the share cannot be made: it is dropped.
    if (!m_sharer->isAuthorized()) return finish();
    m_sharer->setItem(std::make_shared<SHRItem>(rebuildItem()));
    const bool sendsNow = !m_sharer->shareRequiresInternetConnection() || SHR::connected();
    const bool started = m_sharer->tryToSend();
    // Neither a send that did not start nor a share queued again sends an event: the replay ends here.
    if (!started || !sendsNow) finish();
}

void SHROfflineSharer::finish()
{
    if (m_readyToFinish.exchange(true)) return;
    auto self = std::static_pointer_cast<SHROfflineSharer>(shared_from_this());
    // On the next turn: the sharer may be telling of its end from inside its own calls.
    fnd::RunLoop::main().perform([self] {
        if (self->m_sharer) {
            self->m_sharer->setShareDelegate(nullptr);
            self->m_sharer.reset();
        }
        SHROfflineQueue::replayEnded(self->m_uid);
    });
    std::lock_guard lock(m_mutex);
    m_wake.notify_all();
}

} // namespace lumentra
