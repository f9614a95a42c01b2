#pragma once
// The bar across the top of a navigation controller's view: its top item's title in the middle, the item's
// left button (or, when it has none and does not hide it, a back button titled for the item below) and its
// right button, drawn flat in the bar's style. Buttons are ui::Buttons: a tap on one runs its item's action,
// the back button's runs the back action. 44 points high, 32 on a phone held sideways. Main thread only.
#include <functional>
#include <memory>
#include <optional>

#include "ui/core/View.h"

namespace lumentra::ui {

class BarButtonItem;
class Button;
class Label;
class NavigationItem;

// The platform's numbers.
enum class BarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

class NavigationBar : public View {
public:
    explicit NavigationBar(const gfx::Rect& frame = gfx::Rect());
    ~NavigationBar() override;

    // The height for the device as the interface is turned now.
    static double preferredHeight();

    BarStyle barStyle() const { return m_style; }
    void setBarStyle(BarStyle style);
    // Colours the bar's ground in place of the style's; none (the default) keeps the style's.
    const std::optional<gfx::Color>& tintColor() const { return m_tintColor; }
    void setTintColor(std::optional<gfx::Color> color);

    // The item shown and the one below it (null at the root).
    void setItems(std::shared_ptr<NavigationItem> top, std::shared_ptr<NavigationItem> back);
    const std::shared_ptr<NavigationItem>& topItem() const { return m_top; }
    const std::shared_ptr<NavigationItem>& backItem() const { return m_back; }
    // What the back button does.
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }

    // The pieces as laid out now (null when absent), for tests.
    const Label& titleLabel() const { return *m_titleLabel; }
    Button* leftButton() const { return m_leftButton.get(); }
    Button* rightButton() const { return m_rightButton.get(); }

    // A bar button in the bar's look for `item` (a back button with its arrow when `back`).
    static std::shared_ptr<Button> makeItemButton(const BarButtonItem& item, BarStyle style, bool back = false);

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    void itemsChanged();
    void rebuildButtons();
    void watch(NavigationItem* item, bool on);

    BarStyle m_style = BarStyle::Default;
    std::optional<gfx::Color> m_tintColor;
    std::shared_ptr<NavigationItem> m_top;
    std::shared_ptr<NavigationItem> m_back;
    std::function<void()> m_backAction;
    std::shared_ptr<Label> m_titleLabel;
    std::shared_ptr<Button> m_leftButton;
    std::shared_ptr<Button> m_rightButton;
    // Items shown by their own views, and the top item's title view.
    std::shared_ptr<View> m_leftCustom;
    std::shared_ptr<View> m_rightCustom;
    std::shared_ptr<View> m_titleView;
    bool m_buttonsStale = true;
};

} // namespace lumentra::ui
