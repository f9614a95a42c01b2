#pragma once
// The sharing's one heads-up display: a translucent rounded square in the middle of the key window that shows a
// spinner with a message while a service works, and a check mark with a message when it is done. One instance for
// the process, made on first use. Main thread only.
//
// Our window itself turns with the interface, so the square is drawn upright whatever the orientation: a turn
// keeps the angle the square stands at as state and moves the square back to the window's centre in 0.3 s.
#include <memory>
#include <optional>
#include <string>

#include "foundation/Timer.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/Label.h"
#include "ui/core/View.h"

namespace lumentra {

class SHRActivityIndicator : public ui::View {
public:
    static constexpr double kSide = 160;
    static constexpr double kHideDelay = 0.6;

    static SHRActivityIndicator& currentIndicator();

    void displayActivity(const std::string& message);
    void displayCompleted(const std::string& message);
    void setCenterMessage(const std::optional<std::string>& text);
    void setSubMessage(const std::optional<std::string>& text);
    void showSpinner();
    void show();
    void persist();
    void hideAfterDelay();
    void hide();
    void setProperRotation(bool animated = false);

    ui::Label* centerMessageLabel() const { return m_centerMessageLabel.get(); }
    ui::Label* subMessageLabel() const { return m_subMessageLabel.get(); }
    ui::ActivityIndicatorView* spinner() const { return m_spinner.get(); }
    // The angle the square stands at for the status bar's orientation: 0, π, π/2 (landscape left), −π/2.
    double rotationAngle() const { return m_rotationAngle; }

private:
    SHRActivityIndicator();
    void removeSpinner();
    void cancelHide();
    void centreInWindow();

    std::shared_ptr<ui::Label> m_centerMessageLabel;
    std::shared_ptr<ui::Label> m_subMessageLabel;
    std::shared_ptr<ui::ActivityIndicatorView> m_spinner;
    std::shared_ptr<fnd::Timer> m_pendingHide;
    double m_rotationAngle = 0;
};

} // namespace lumentra
