#pragma once
// A row of segments of equal width, each showing a title or a picture, at most one of them selected (kNoSegment:
// none). A tap on another enabled segment selects it and sends ControlEventValueChanged (a momentary control
// selects nothing lasting and sends it on every tap); a tap on a disabled segment does nothing. Setting the index
// from code sends nothing. Drawn in the style's look, tinted by tintColor when set; a disabled segment is drawn
// faded. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "ui/controls/Control.h"

namespace lumentra::ui {

// The platform's numbers.
enum class SegmentedControlStyle { Plain = 0, Bordered = 1, Bar = 2, Bezeled = 3 };

class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    // UTF-8 titles; none selected.
    explicit SegmentedControl(std::vector<std::string> items, const gfx::Rect& frame = gfx::Rect());
    // One segment a picture; none selected.
    explicit SegmentedControl(std::vector<gfx::ImageRef> images, const gfx::Rect& frame = gfx::Rect());

    int numberOfSegments() const { return int(m_items.size()); }
    std::string titleForSegmentAtIndex(int index) const;
    // A title replaces the segment's picture and a picture its title.
    void setTitle(std::string title, int index);
    gfx::ImageRef imageForSegmentAtIndex(int index) const;
    void setImage(gfx::ImageRef image, int index);
    // Every segment starts enabled.
    bool isEnabledForSegmentAtIndex(int index) const;
    void setEnabled(bool enabled, int index);

    int selectedSegmentIndex() const { return m_selected; }
    // Out of range: no segment.
    void setSelectedSegmentIndex(int index);

    SegmentedControlStyle segmentedControlStyle() const { return m_style; }
    void setSegmentedControlStyle(SegmentedControlStyle style);
    std::optional<gfx::Color> tintColor() const { return m_tint; }
    void setTintColor(std::optional<gfx::Color> color);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary) { m_momentary = momentary; }

    // The segment under `point` (bounds coordinates), or kNoSegment.
    int segmentAtPoint(gfx::Point point) const;
    gfx::Rect rectForSegment(int index) const;

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    struct Segment {
        std::string title;
        gfx::ImageRef image;
        bool enabled = true;
    };
    std::vector<Segment> m_items;
    int m_selected = kNoSegment;
    int m_touched = kNoSegment;
    SegmentedControlStyle m_style = SegmentedControlStyle::Plain;
    std::optional<gfx::Color> m_tint;
    bool m_momentary = false;
};

} // namespace lumentra::ui
