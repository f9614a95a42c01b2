#pragma once
// The reading surface as a page sheet sees it: where the sheet reports taps, links and turn animations, where
// its HUD buttons send their actions, and what the sheet reads of the surface it lies on. Main thread only.
#include <memory>
#include <string>

#include "graphics/Rect.h"

namespace lumentra {

class EMEAGLButton;
class EMEAGLPageView;
class epubPager;

class EMPageDelegate {
public:
    virtual ~EMPageDelegate() = default;

    // The action of a button that was given no other. Does nothing: every HUD button gets its own action.
    virtual void buttonTappedInPage(EMEAGLButton&, EMEAGLPageView&) { }
    // A footnote link at `rect` (the sheet's page coordinates) was tapped.
    virtual void footnoteTappedInPage(EMEAGLPageView& page, const gfx::Rect& rect, const std::string& linksTo) = 0;
    // A turn animation of `page` starts or ends; `flag` is 1 when the sheet's active side was 0, else 0.
    virtual void pageWillBeginAnimatingFlip(EMEAGLPageView& page, int flag) = 0;
    virtual void pageDidEndAnimatingFlip(EMEAGLPageView& page, int flag) = 0;
    // A turn animation of `page` moved its fold or laid it flat again (after pageDidEndAnimatingFlip on the last
    // step): the surface casts the shadows of the sheet's fold and draws a frame at once.
    virtual void pageDidStepFlip(EMEAGLPageView&) { }

    // The HUD buttons' actions, each with the tapped button and its sheet.
    virtual void libraryButton(EMEAGLButton& button, EMEAGLPageView& page) = 0;
    virtual void contentsButton(EMEAGLButton& button, EMEAGLPageView& page) = 0;
    virtual void brightnessButton(EMEAGLButton& button, EMEAGLPageView& page) = 0;
    virtual void searchButton(EMEAGLButton& button, EMEAGLPageView& page) = 0;
    virtual void fontButton(EMEAGLButton& button, EMEAGLPageView& page) = 0;
    virtual void bookmarkButton(EMEAGLButton& button, EMEAGLPageView& page) = 0;
    virtual void lockButton(EMEAGLButton& button, EMEAGLPageView& page) = 0;

    // What the sheet reads of the surface.
    // 0 one page, 1 a two-page spread.
    virtual int mode() const = 0;
    // The pagination shown; never null while the sheet lives.
    virtual const std::shared_ptr<epubPager>& pager() const = 0;
    virtual bool interfaceOrientationLocked() const = 0;
    // The object the surface posts "notificationOrientationLockChanged" with.
    virtual const void* notificationObject() const = 0;
    // Asks the surface for a new frame.
    virtual void setNeedsDisplay() = 0;
};

// Posted by the surface, with its notificationObject(), after the lock button toggled the rotation lock.
inline constexpr const char* kNotificationOrientationLockChanged = "notificationOrientationLockChanged";

} // namespace lumentra
