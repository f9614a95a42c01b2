#include "share/services/ShareServices.h"

#include "share/core/SHRSharerRegistry.h"
#include "share/services/SHRTwitter.h"
#include "share/services/facebook/QVSHRFacebook.h"
#include "share/services/facebook/SHRFacebook.h"

namespace lumentra {

void registerShareServices()
{
    // One line per service: SHRSharerRegistry::registerClass<SHRService>("SHRService");
    SHRSharerRegistry::registerClass<SHRTwitter>("SHRTwitter");
    SHRSharerRegistry::registerClass<SHRFacebook>("SHRFacebook");
    SHRSharerRegistry::registerClass<QVSHRFacebook>("QVSHRFacebook");
}

} // namespace lumentra
