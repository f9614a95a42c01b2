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
#include "share/services/evernote/SHREvernote.h"
#include "share/services/vkontakte/SHRVkontakte.h"
#include "share/services/facebook/QVSHRFacebook.h"
#include "share/services/facebook/SHRFacebook.h"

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
    SHRSharerRegistry::registerClass<SHRVkontakte>("SHRVkontakte");
    SHRSharerRegistry::registerClass<SHREvernote>("SHREvernote");
    SHRSharerRegistry::registerClass<SHRFacebook>("SHRFacebook");
    SHRSharerRegistry::registerClass<QVSHRFacebook>("QVSHRFacebook");
}

} // namespace lumentra
