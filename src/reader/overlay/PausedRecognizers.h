#pragma once
// The gesture recognizers of a covered view, paused while an overlay shows over it: pausing disables each one
// and remembers whether it was enabled; resuming gives each recognizer still alive the state it had, so one
// that the view had paused itself stays paused. Resuming twice, or without pausing, does nothing.
#include <memory>
#include <vector>

namespace lumentra {

namespace ui {
class GestureRecognizer;
class View;
} // namespace ui

class PausedRecognizers {
public:
    void pause(ui::View& view);
    void resume();
    bool isPaused() const { return m_paused; }

private:
    struct Saved {
        std::weak_ptr<ui::GestureRecognizer> recognizer;
        bool enabled;
    };
    std::vector<Saved> m_saved;
    bool m_paused = false;
};

} // namespace lumentra
