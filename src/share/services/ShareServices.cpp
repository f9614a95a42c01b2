#include "share/services/ShareServices.h"

#include "share/core/SHRSharerRegistry.h"
#include "share/services/SHRTwitter.h"
#include "share/services/flickr/SHRFlickr.h"
#include "share/services/accounts/SHRGoogleReader.h"
#include "share/services/accounts/SHRInstapaper.h"
#include "share/services/accounts/SHRPinboard.h"
#include "share/services/accounts/SHRReadItLater.h"
#include "share/services/accounts/SHRTumblr.h"
#include "share/services/foursquare/SHRFoursquareV2.h"

namespace lumentra {

void registerShareServices()
{
    // One line per service: SHRSharerRegistry::registerClass<SHRService>("SHRService");
    SHRSharerRegistry::registerClass<SHRTwitter>("SHRTwitter");
    SHRSharerRegistry::registerClass<SHRFlickr>("SHRFlickr");
    SHRSharerRegistry::registerClass<SHRGoogleReader>("SHRGoogleReader");
    SHRSharerRegistry::registerClass<SHRInstapaper>("SHRInstapaper");
    SHRSharerRegistry::registerClass<SHRPinboard>("SHRPinboard");
    SHRSharerRegistry::registerClass<SHRReadItLater>("SHRReadItLater");
    SHRSharerRegistry::registerClass<SHRTumblr>("SHRTumblr");
    SHRSharerRegistry::registerClass<SHRFoursquareV2>("SHRFoursquareV2");
}

} // namespace lumentra
