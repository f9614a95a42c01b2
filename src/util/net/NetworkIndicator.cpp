#include "util/net/NetworkIndicator.h"

#include <mutex>

#include "ui/core/Application.h"

namespace lumentra {

namespace {
std::mutex g_mutex;
int g_count = 0;
} // namespace

void NetworkIndicator::setEnabled(bool enabled)
{
    // The count and the indicator change together, or two threads could leave it hidden while counted.
    std::lock_guard lock(g_mutex);
    if (enabled) {
        ++g_count;
        ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    } else if (--g_count == 0) {
        ui::Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    }
}

int NetworkIndicator::count()
{
    std::lock_guard lock(g_mutex);
    return g_count;
}

} // namespace lumentra
