#include "share/services/ShareServices.h"

#include "share/core/SHRSharerRegistry.h"

namespace lumentra {

void registerShareServices()
{
    // One line per service: SHRSharerRegistry::registerClass<SHRService>("SHRService");
}

} // namespace lumentra
