#pragma once
// What a Facebook web dialog tells the one who opened it. Every call has a default: nothing done, and a clicked
// link opened in the browser.
#include <string>

#include "foundation/Error.h"

namespace lumentra {

class FBDialog;

class FBDialogDelegate {
public:
    virtual ~FBDialogDelegate() = default;
    virtual void dialogDidComplete(FBDialog&) { }
    // The dialog ended on its success address (before dialogDidComplete).
    virtual void dialogCompleteWithUrl(const std::string&) { }
    // The dialog ended on its cancel address (before dialogDidNotComplete).
    virtual void dialogDidNotCompleteWithUrl(const std::string&) { }
    virtual void dialogDidNotComplete(FBDialog&) { }
    virtual void dialogDidFailWithError(FBDialog&, const fnd::Error&) { }
    // A link the user clicked in the dialog: true opens it in the browser. It never loads in the dialog.
    virtual bool dialogShouldOpenURLInExternalBrowser(FBDialog&, const std::string&) { return true; }
};

} // namespace lumentra
