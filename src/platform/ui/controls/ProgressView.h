#pragma once
// A bar that shows how far something has got: a grey rounded track filled from the left in blue to the
// progress (0 to 1). Made at its natural height, kDefaultHeight, and no width. Main thread only.
#include "ui/core/View.h"

namespace lumentra::ui {

enum class ProgressViewStyle { Default, Bar };

class ProgressView : public View {
public:
    static constexpr double kDefaultHeight = 9;

    explicit ProgressView(ProgressViewStyle style = ProgressViewStyle::Default);

    ProgressViewStyle progressViewStyle() const { return m_style; }
    double progress() const { return m_progress; }
    // Clamped to 0 ... 1 (NaN counts as 0).
    void setProgress(double progress);

    // The filled part of the track, in the bounds.
    gfx::Rect filledRect() const;

    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    ProgressViewStyle m_style;
    double m_progress = 0;
};

} // namespace lumentra::ui
