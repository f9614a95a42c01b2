#pragma once
// The reading-position slider at the foot of the reading surface, drawn by the surface with OpenGL ES as the
// last thing of each frame. While the book is still being laid out it is a loading bar growing from its centre
// with the loading progress (appearance 0); then a track with an arrow at each end and a thumb at the reading
// position (appearance 1). A drag that begins on the thumb moves it and reports the value through actions
// kept per control event. Its pictures come from the bundle's "slider" atlas, a dark set for light pages and a
// light set for dark pages.
//
// Lengths are pixels and the geometry is the surface's GL space (y up). Main thread only: the surface hands its
// background notifications to the main thread before it touches the slider.
#include <GLES/gl.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "renderer/atlas/TextureAtlas.h"

namespace lumentra {

class EMEAGLSlider {
public:
    // What the slider asks of the surface that owns and draws it.
    class Container {
    public:
        virtual ~Container() = default;
        // A new frame at the end of the turn of the main loop.
        virtual void setNeedsDisplay() = 0;
    };

    // The platform's control events the slider reports.
    enum ControlEvent : unsigned {
        ValueChanged = 4096, // while dragging
        TouchUpInside = 64, // the finger lifted
        TouchCancel = 256, // the drag was cancelled
    };
    using Action = std::function<void(EMEAGLSlider&)>;

    enum Appearance : int { LoadingBar = 0, Slider = 1 };

    // Loads the atlas texture (the surface's GL context must be current). The container is not owned.
    explicit EMEAGLSlider(Container& container);
    // Makes no GL call: cleanGLContext deletes the texture first.
    ~EMEAGLSlider();
    EMEAGLSlider(const EMEAGLSlider&) = delete;
    EMEAGLSlider& operator=(const EMEAGLSlider&) = delete;

    // Deletes the atlas texture, with the surface's GL context current.
    void cleanGLContext();

    gfx::Point center() const { return m_center; }
    void setCenter(gfx::Point center);
    double width() const { return m_width; }
    // The track is 25 points shorter than the whole.
    void setWidth(double width);
    double maxTrackWidth() const { return m_maxTrackWidth; }
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    bool hidden() const { return m_hidden; }
    void setHidden(bool hidden);
    int appearance() const { return m_appearance; }
    // A change asks the container for a frame, as every change of the slider does.
    void setAppearance(int appearance);
    float progress() const { return m_progress; }
    void setProgress(float progress);
    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    // The thumb: 25 points square, its centre on the track at the progress.
    gfx::Rect thumbRect() const;

    // Adds an action for exactly that event number, after those already there.
    void addTarget(Action action, unsigned event);

    // Draws into the current frame (nothing when hidden).
    void draw();

    // A drag that began on the thumb; locations in the surface's view coordinates in points.
    void touchesBegan(gfx::Point location);
    void touchesMoved(gfx::Point location);
    void touchesEnded(gfx::Point location);
    void touchesCancelled();

    // Sets the progress from a position on the track (pixels), pinned to 0 and 1 beyond its ends; no redraw.
    void correctProgressWithX(double x);

    GLuint texture() const { return m_texture; }

private:
    void loadTexture();
    // The frame's texture corners, begin at its top-left and end at its bottom-right; zero for a missing frame.
    void getTexCoordForFrameNamed(const std::string& name, gfx::Point& begin, gfx::Point& end) const;
    void drawQuadInRect(const gfx::Rect& rect, const std::string& frameName, bool flipped);
    std::string frameName(const char* part) const;
    void sendActions(unsigned event);
    double scale() const;

    Container* m_container;
    gfx::Point m_center;
    double m_width = 0;
    double m_maxTrackWidth = 0;
    int m_appearance = LoadingBar;
    float m_progress = 0;
    GLuint m_texture = 0;
    std::optional<TextureAtlas> m_framesInfo;
    bool m_dark = false;
    bool m_active = false;
    bool m_hidden = false;
    gfx::Point m_touchPointOffset;
    std::map<unsigned, std::vector<Action>> m_callbacksForControlEvents;
};

} // namespace lumentra
