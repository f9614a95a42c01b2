#pragma once
// A row of page dots, the current page's white and the others dimmed, centred in the control. A tap on the
// left half of the control goes one page back, on the right half one page on (within the pages) and sends
// ControlEventValueChanged; setting the page in code sends nothing. With hidesForSinglePage a control of one
// page (or none) draws nothing. Main thread only.
#include "ui/controls/Control.h"

namespace lumentra::ui {

class PageControl : public Control {
public:
    static constexpr double kDotSize = 6;
    static constexpr double kDotSpacing = 10;

    explicit PageControl(const gfx::Rect& frame = gfx::Rect());

    int numberOfPages() const { return m_numberOfPages; }
    // Negative counts as 0; the current page is kept within the new count.
    void setNumberOfPages(int pages);
    int currentPage() const { return m_currentPage; }
    // Clamped to 0 ... numberOfPages − 1 (0 without pages).
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);

    // The dot of `page` in the control's bounds.
    gfx::Rect dotRect(int page) const;

    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    int m_numberOfPages = 0;
    int m_currentPage = 0;
    bool m_hidesForSinglePage = false;
};

} // namespace lumentra::ui
