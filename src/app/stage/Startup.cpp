#include "app/stage/Startup.h"

#include "engine/book/ScreenScale.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/hyphen/epubHyphenator.h"
#include "engine/settings/SettingsManager.h"
#include "ui/core/Device.h"

namespace lumentra::app {

void startUp()
{
    setScreenScale(ui::Device::currentDevice().scale());
    epubPPIConvertor::prepare();
    SettingsManager& settings = SettingsManager::manager();
    if (settings.hyphenationIsEnabled()) epubHyphenator::loadInBackground();
}

} // namespace lumentra::app
