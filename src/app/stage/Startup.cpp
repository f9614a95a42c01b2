/*
 * Prepares the density converter, then makes the settings, whose hyphenation switch decides
 * whether the hyphenator is loaded in the background.
 */
#include "app/stage/Startup.h"

#include "engine/css/epubPPIConvertor.h"
#include "engine/hyphen/epubHyphenator.h"
#include "engine/settings/SettingsManager.h"

namespace lumentra::app {

void startUp()
{
    epubPPIConvertor::prepare();
    SettingsManager& settings = SettingsManager::manager();
    if (settings.hyphenationIsEnabled()) epubHyphenator::loadInBackground();
}

} // namespace lumentra::app
