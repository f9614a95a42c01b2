#pragma once
// An object in the responder chain: touches that a view does not handle travel from it to its controller (when
// it is a controller's view), to its superview and on up to the window and the application. Each default
// handler passes the touches to nextResponder(); an override that handles them does not call it. Main
// thread only.
#include "ui/Forward.h"

namespace lumentra::ui {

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
};

} // namespace lumentra::ui
