#include "share/services/ShareServices.h"

#include "share/core/SHRSharerRegistry.h"
#include "share/services/SHRTwitter.h"
#include "share/services/evernote/SHREvernote.h"
#include "share/services/vkontakte/SHRVkontakte.h"

namespace lumentra {

void registerShareServices()
{
    // One line per service: SHRSharerRegistry::registerClass<SHRService>("SHRService");
    SHRSharerRegistry::registerClass<SHRTwitter>("SHRTwitter");
    SHRSharerRegistry::registerClass<SHRVkontakte>("SHRVkontakte");
    SHRSharerRegistry::registerClass<SHREvernote>("SHREvernote");
}

} // namespace lumentra
