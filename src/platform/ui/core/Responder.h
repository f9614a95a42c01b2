#pragma once
// An object in the responder chain: touches that a view does not handle travel from it to its controller (when
// it is a controller's view), to its superview and on up to the window and the application. Each default
// handler passes the touches to nextResponder(); an override that handles them does not call it.
//
// A window keeps one first responder: the object that the edit menu's actions go to first. A responder that
// can become it (canBecomeFirstResponder) and lies in a window takes the place from the one before, which is
// asked to resign first. A first responder that is destroyed leaves its window without one. Main thread only.
#include <string>

#include "ui/Forward.h"

namespace lumentra::ui {

// The side of the screen whose page a page turn lifts: the right-hand page turns over to the left, the left-hand
// page over to the right.
enum class PageSide { Left, Right };

class Responder {
public:
    Responder() = default;
    virtual ~Responder();
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    // The next object of the chain; null at its end.
    virtual Responder* nextResponder() const { return nullptr; }

    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    // --- First responder
    // False by default.
    virtual bool canBecomeFirstResponder() const { return false; }
    // True by default.
    virtual bool canResignFirstResponder() const { return true; }
    // Makes this the first responder of its window. False, and nothing changes, when it cannot become one, lies
    // in no window, or the present first responder refuses to resign. True when it already is.
    bool becomeFirstResponder();
    // Gives the place up; false when it refuses (canResignFirstResponder). True when it was not first responder.
    bool resignFirstResponder();
    bool isFirstResponder() const { return m_firstResponderOf != nullptr; }
    // Told after the place was taken or given up.
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }
    // The window this responder lies in, for becomeFirstResponder; none by default (a view answers its window).
    virtual Window* responderWindow() const { return nullptr; }

    // --- Typed text (the platform's key input): what the keyboard types goes to the window's first responder
    // when it takes text. Nothing is taken by default. A line feed is the keyboard's return key.
    virtual bool acceptsTypedText() const { return false; }
    virtual void insertText(const std::string& text) { }
    virtual void deleteBackward() { }
    // The keyboard's Escape: the editing ends as the input's cancel ends it. By default the responder gives up
    // its place (which it may refuse).
    virtual void cancelTyping() { resignFirstResponder(); }

    // The keyboard's arrow keys: a page turn of the page on `side`, whatever that page shows there. The default
    // hands it to nextResponder(); a responder that turns pages takes it and answers true. False when no one in
    // the chain takes it.
    virtual bool turnPage(PageSide side);

    // An edit-menu action, named as the menu item names it. The default hands it to nextResponder(); an
    // override that performs it answers true. False when no one in the chain performs it.
    virtual bool performMenuAction(const std::string& action);

private:
    friend class Window;
    // The window whose first responder this is.
    Window* m_firstResponderOf = nullptr;
};

} // namespace lumentra::ui
