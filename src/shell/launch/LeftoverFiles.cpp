/*
 * Runs the sweeps of four separate writers one after another and takes no result from them, so the
 * caller does not learn what was removed.
 */
#include "shell/launch/LeftoverFiles.h"

#include "system/DeviceFacts.h"
#include "system/Keychain.h"
#include "telemetry/beacon/BeaconFileCache.h"
#include "ui/mail/MailOutbox.h"

namespace lumentra {

void removeLeftoversOfEndedWriters()
{
    sys::removeLeftoverIdentifierFiles();
    BeaconFileCache::removeLeftoverTemporaryFiles();
    ui::MailOutbox::removeLeftoverTemporaryFiles();
    sys::Keychain::removeLeftoverTemporaryFiles();
}

} // namespace lumentra
