/*
 * Passes touches, page turns and menu actions along nextResponder() until an override takes them
 * or the chain ends. It also moves the first responder's place, which is recorded twice: in the
 * window and in the responder. Both pointers must change together.
 */
#include "ui/core/Responder.h"

#include "ui/core/Window.h"

namespace lumentra::ui {

Responder::~Responder()
{
    // A dying responder is not asked and gets no didResignFirstResponder(); the window merely
    // loses its pointer.
    if (m_firstResponderOf) m_firstResponderOf->m_firstResponder = nullptr;
}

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

bool Responder::becomeFirstResponder()
{
    if (m_firstResponderOf) return true;
    Window* window = responderWindow();
    // Checked before the present first responder is asked to resign, so a failure here leaves it
    // in place.
    if (!window || !canBecomeFirstResponder()) return false;
    if (Responder* present = window->m_firstResponder) {
        if (!present->resignFirstResponder()) return false;
    }
    window->m_firstResponder = this;
    m_firstResponderOf = window;
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder()
{
    if (!m_firstResponderOf) return true;
    if (!canResignFirstResponder()) return false;
    m_firstResponderOf->m_firstResponder = nullptr;
    m_firstResponderOf = nullptr;
    // Called after both pointers are cleared, so the hook already sees isFirstResponder() as
    // false.
    didResignFirstResponder();
    return true;
}

bool Responder::performMenuAction(const std::string& action)
{
    Responder* next = nextResponder();
    return next && next->performMenuAction(action);
}

bool Responder::turnPage(PageSide side)
{
    Responder* next = nextResponder();
    return next && next->turnPage(side);
}

} // namespace lumentra::ui
