#include "share/services/ShareServices.h"

#include "share/core/SHRSharerRegistry.h"
#include "share/services/SHRTwitter.h"

namespace lumentra {

void registerShareServices()
{
    // One line per service: SHRSharerRegistry::registerClass<SHRService>("SHRService");
    SHRSharerRegistry::registerClass<SHRTwitter>("SHRTwitter");
}

} // namespace lumentra
