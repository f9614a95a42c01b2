#pragma once
// A view: a rectangle in its superview's coordinates (frame), its own coordinate space (bounds) and its
// place in the view tree. A superview owns its subviews; a subview's link back is not owning and is
// cleared when the superview goes away. Main thread only (checked in debug builds).
#include <memory>
#include <vector>

#include "graphics/Rect.h"

namespace lumentra::ui {

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(const gfx::Rect& frame = gfx::Rect());
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    gfx::Rect frame() const { return gfx::Rect(m_frameOrigin, m_bounds.size); }
    // Sets the bounds' size; the bounds' origin stays.
    void setFrame(const gfx::Rect& frame);
    gfx::Rect bounds() const { return m_bounds; }
    // The frame changes size about its centre.
    void setBounds(const gfx::Rect& bounds);

    // Null for a view outside any tree.
    View* superview() const { return m_superview; }
    // Back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    // Puts `view` in front of the other subviews, taking it from its old superview. Adding the view itself
    // or one of its ancestors throws NSInvalidArgumentException.
    void addSubview(std::shared_ptr<View> view);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;

private:
    gfx::Point m_frameOrigin;
    gfx::Rect m_bounds;
    View* m_superview = nullptr;
    std::vector<std::shared_ptr<View>> m_subviews;
};

} // namespace lumentra::ui
