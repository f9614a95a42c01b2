#pragma once
// The sheet a VKontakte share shows while its calls are under way: the service's title, a Cancel and a spinner with
// "Saving to ВКонтакте". Cancel hands the share's cancellation to its owner. Shown and hidden through the sharing's
// presenter; asked to go before it has come up, it goes as soon as it has. Main thread.
#include <functional>
#include <memory>
#include <string>

#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class ActivityIndicatorView;
class Label;
} // namespace ui

class SHRVkontakteSendingView : public ui::ViewController {
public:
    SHRVkontakteSendingView(std::string serviceTitle, std::function<void()> onCancel);
    ~SHRVkontakteSendingView() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Hides the sheet through the presenter, now or once it is up; the Cancel is not heard from then on.
    void close();
    ui::ActivityIndicatorView* spinner() const { return m_spinner.get(); }

private:
    const std::string m_serviceTitle;
    std::function<void()> m_onCancel;
    std::shared_ptr<ui::ActivityIndicatorView> m_spinner;
    std::shared_ptr<ui::Label> m_message;
    bool m_closing = false;
};

} // namespace lumentra
