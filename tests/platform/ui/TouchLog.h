#pragma once
// A log of what views and recognizers were told, in order, as short lines ("view began 10,20",
// "tap ended"), so that a test can compare a whole sequence at once.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ui/core/Event.h"
#include "ui/gestures/GestureRecognizer.h"
#include "ui/core/Touch.h"
#include "ui/core/View.h"

namespace lumentra::ui::testing {

using Lines = std::vector<std::string>;

inline std::string text(gfx::Point point)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g,%g", point.x, point.y);
    return buffer;
}

inline const char* stateName(GestureRecognizerState state)
{
    switch (state) {
    case GestureRecognizerState::Possible:
        return "possible";
    case GestureRecognizerState::Began:
        return "began";
    case GestureRecognizerState::Changed:
        return "changed";
    case GestureRecognizerState::Ended:
        return "ended";
    case GestureRecognizerState::Cancelled:
        return "cancelled";
    case GestureRecognizerState::Failed:
        return "failed";
    }
    return "?";
}

// A view that logs the touches it is given ("name phase x,y x,y", in its own coordinates) and, unless it
// passes them on, keeps them from the rest of the responder chain.
class RecordingView : public View {
public:
    RecordingView(const gfx::Rect& frame, Lines& log, std::string name = "view", bool passOn = false)
        : View(frame)
        , m_log(log)
        , m_name(std::move(name))
        , m_passOn(passOn)
    {
    }

    void touchesBegan(const TouchSet& touches, const Event& event) override
    {
        note("began", touches);
        if (m_passOn) View::touchesBegan(touches, event);
    }
    void touchesMoved(const TouchSet& touches, const Event& event) override
    {
        note("moved", touches);
        if (m_passOn) View::touchesMoved(touches, event);
    }
    void touchesEnded(const TouchSet& touches, const Event& event) override
    {
        note("ended", touches);
        if (m_passOn) View::touchesEnded(touches, event);
    }
    void touchesCancelled(const TouchSet& touches, const Event& event) override
    {
        note("cancelled", touches);
        if (m_passOn) View::touchesCancelled(touches, event);
    }

private:
    void note(const char* phase, const TouchSet& touches)
    {
        std::string line = m_name + " " + phase;
        for (const auto& touch : touches) line += " " + text(touch->locationInView(this));
        m_log.push_back(line);
    }

    Lines& m_log;
    std::string m_name;
    bool m_passOn;
};

// Makes `recognizer` log "name state" at each of its actions.
template <typename R> std::shared_ptr<R> logged(std::shared_ptr<R> recognizer, Lines& log, const std::string& name)
{
    recognizer->addTarget([&log, name](GestureRecognizer& r) { log.push_back(name + " " + stateName(r.state())); });
    return recognizer;
}

} // namespace lumentra::ui::testing
