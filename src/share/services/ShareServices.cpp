#include "share/services/ShareServices.h"

#include "share/core/SHRSharerRegistry.h"
#include "share/services/SHRTwitter.h"
#include "share/services/local/SHRCopy.h"
#include "share/services/local/SHRLogout.h"
#include "share/services/local/SHRMail.h"
#include "share/services/local/SHRPhotoAlbum.h"
#include "share/services/local/SHRPrint.h"
#include "share/services/local/SHRSafari.h"
#include "share/services/local/SHRTextMessage.h"

namespace lumentra {

void registerShareServices()
{
    // One line per service: SHRSharerRegistry::registerClass<SHRService>("SHRService");
    SHRSharerRegistry::registerClass<SHRTwitter>("SHRTwitter");
    SHRSharerRegistry::registerClass<SHRMail>("SHRMail");
    SHRSharerRegistry::registerClass<SHRLogout>("SHRLogout");
    SHRSharerRegistry::registerClass<SHRCopy>("SHRCopy");
    SHRSharerRegistry::registerClass<SHRSafari>("SHRSafari");
    SHRSharerRegistry::registerClass<SHRPrint>("SHRPrint");
    SHRSharerRegistry::registerClass<SHRPhotoAlbum>("SHRPhotoAlbum");
    SHRSharerRegistry::registerClass<SHRTextMessage>("SHRTextMessage");
}

} // namespace lumentra
