/*
 * Passes each kind of touch call unchanged to the same handler of the next responder, so it climbs
 * the chain until an override keeps it or nextResponder() answers null, where it is dropped
 * without any report.
 */
#include "ui/Responder.h"

namespace lumentra::ui {

Responder::~Responder() = default;

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

} // namespace lumentra::ui
