#pragma once
// One queued share's replay: an operation that has the share made on the main thread, quietly, by a new sharer
// of the queued service, and then waits, cancellably, until that share ends. It ends on the service's finish,
// failure or cancel; when the share is dropped (no login, no such service); when the send does not start; and when
// the share went back to the queue for want of a network (no event comes then). As it ends, the queue file loses
// its entry and the side file goes, on the main thread.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "foundation/Operation.h"
#include "foundation/Value.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHROfflineSharer : public fnd::Operation, public SHRSharerDelegate {
public:
    // `item` is the entry's item dictionary; its picture or file is read only when the replay needs it.
    SHROfflineSharer(fnd::Value item, std::string sharerId, std::string uid);
    ~SHROfflineSharer() override;

    const std::string& sharerId() const { return m_sharerId; }
    const std::string& uid() const { return m_uid; }
    bool readyToFinish() const { return m_readyToFinish.load(); }

    void cancel() override;

    // Main thread, from the sharer.
    void sharerStartedSending(SHRSharer&) override { }
    void sharerFinishedSending(SHRSharer&) override { finish(); }
    void sharerFailedWithError(SHRSharer&, const fnd::Error&, bool) override { finish(); }
    void sharerCancelledSending(SHRSharer&) override { finish(); }
    void sharerAuthDidFinish(SHRSharer&, bool) override { }

protected:
    void main() override;

private:
    bool shouldRun() const;
    // Main thread.
    void share();
    // The share's item with its picture or bytes: from the side file, else from the entry itself.
    SHRItem rebuildItem() const;
    // Any thread; once.
    void finish();

    const fnd::Value m_item;
    const std::string m_sharerId;
    const std::string m_uid;
    std::atomic<bool> m_readyToFinish { false };
    std::stop_source m_stop;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Main thread only.
    std::shared_ptr<SHRSharer> m_sharer;
};

} // namespace lumentra
