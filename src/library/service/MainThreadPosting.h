#pragma once
// Posting a notification on the default centre from any thread so that its observers run on the main thread,
// where the screens that observe it live. Posts handed over from one thread reach the main thread in the order
// they were made, among the other work queued there.
#include <string>

#include "foundation/Value.h"

namespace lumentra {

// Returns once every observer has run; on the main thread the post happens at once. The main run loop must
// be pumped for a post from another thread to return.
void postNotificationOnMainThreadAndWait(
    const std::string& name, const void* object = nullptr, const fnd::Value& userInfo = fnd::Value());

// Returns at once; on the main thread the post happens at once too.
void postNotificationOnMainThread(
    const std::string& name, const void* object = nullptr, const fnd::Value& userInfo = fnd::Value());

} // namespace lumentra
