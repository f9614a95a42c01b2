#pragma once
// What the Facebook session tells the one who logs in through it. Every call has a default that does nothing.
namespace lumentra {

class FBSessionDelegate {
public:
    virtual ~FBSessionDelegate() = default;
    virtual void fbDidLogin() { }
    virtual void fbDidNotLogin(bool cancelled) { (void)cancelled; }
    virtual void fbDidLogout() { }
    // A request failed, and the session let its token go with it.
    virtual void fbSessionInvalidated() { }
};

} // namespace lumentra
