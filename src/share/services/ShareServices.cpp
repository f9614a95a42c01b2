/*
 * Ties the id strings of the sharing services to their C++ classes through SHRSharerRegistry, in
 * one function with no branches and no state of its own. The class goes in as a template argument
 * and the id as a plain string, so the compiler does not notice when the two disagree. A new
 * service needs its header included here and a line of its own in the function.
 */
#include "share/services/ShareServices.h"

#include "share/services/SHRLinkedIn.h"
#include "share/services/SHRTwitter.h"
#include "share/services/accounts/SHRGoogleReader.h"
#include "share/services/accounts/SHRInstapaper.h"
#include "share/services/accounts/SHRPinboard.h"
#include "share/services/accounts/SHRReadItLater.h"
#include "share/services/accounts/SHRTumblr.h"
#include "share/services/evernote/SHREvernote.h"
#include "share/services/facebook/QVSHRFacebook.h"
#include "share/services/facebook/SHRFacebook.h"
#include "share/services/flickr/SHRFlickr.h"
#include "share/services/foursquare/SHRFoursquareV2.h"
#include "share/services/local/SHRCopy.h"
#include "share/services/local/SHRLogout.h"
#include "share/services/local/SHRMail.h"
#include "share/services/local/SHRPhotoAlbum.h"
#include "share/services/local/SHRPrint.h"
#include "share/services/local/SHRSafari.h"
#include "share/services/local/SHRTextMessage.h"
#include "share/services/vkontakte/SHRVkontakte.h"
#include "share/ui/SHRSharerRegistry.h"

namespace lumentra {

// Keep an id unchanged once it is in use: the offline queue replays shares by it, so one stored
// under a renamed id would no longer find its class. SHRiOS5Twitter has no line because its
// sharerId is also "SHRTwitter".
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
    SHRSharerRegistry::registerClass<SHRLinkedIn>("SHRLinkedIn");
    SHRSharerRegistry::registerClass<SHRVkontakte>("SHRVkontakte");
    SHRSharerRegistry::registerClass<SHREvernote>("SHREvernote");
    SHRSharerRegistry::registerClass<SHRFacebook>("SHRFacebook");
    // Registered beside SHRFacebook under its own id, so neither takes the place of the other.
    SHRSharerRegistry::registerClass<QVSHRFacebook>("QVSHRFacebook");
    SHRSharerRegistry::registerClass<SHRMail>("SHRMail");
    SHRSharerRegistry::registerClass<SHRLogout>("SHRLogout");
    SHRSharerRegistry::registerClass<SHRCopy>("SHRCopy");
    SHRSharerRegistry::registerClass<SHRSafari>("SHRSafari");
    SHRSharerRegistry::registerClass<SHRPrint>("SHRPrint");
    SHRSharerRegistry::registerClass<SHRPhotoAlbum>("SHRPhotoAlbum");
    SHRSharerRegistry::registerClass<SHRTextMessage>("SHRTextMessage");
}

} // namespace lumentra
