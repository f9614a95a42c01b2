/*
 * Draws a slider, or a plain bar growing from its centre, out of one texture atlas, and turns
 * touches into progress. Geometry is kept in pixels while touches arrive in points, so each touch
 * is scaled first. A drag needs touchesBegan before the moves, because the grip offset it stores
 * is used until the touch ends. Touches change the progress and then run the registered actions;
 * the setters only store a value and ask the container to redraw.
 */
#include "renderer/slider/EMEAGLSlider.h"

#include "engine/book/ScreenScale.h"

namespace lumentra {

EMEAGLSlider::EMEAGLSlider(Container& container)
    : m_container(&container)
{
    loadTexture();
}

// The texture is not deleted here; cleanGLContext does that and needs the GL context current.
EMEAGLSlider::~EMEAGLSlider() = default;

double EMEAGLSlider::scale() const
{
    return screenScale();
}

void EMEAGLSlider::loadTexture()
{
    // Does nothing while a texture exists; the zero that cleanGLContext leaves allows a new one to
    // be made.
    if (m_texture) return;
    m_framesInfo = TextureAtlas::read("slider", scale());
    m_texture = m_framesInfo->makeTexture(GL_NEAREST);
}

void EMEAGLSlider::cleanGLContext()
{
    if (m_texture) glDeleteTextures(1, &m_texture);
    m_texture = 0;
}

void EMEAGLSlider::setCenter(gfx::Point center)
{
    m_center = center;
    m_container->setNeedsDisplay();
}

void EMEAGLSlider::setWidth(double width)
{
    m_width = width;
    // The track is 25 points shorter than the slider, so its ends fall on the centres of the two
    // arrows. At scale 2 a width of 400 leaves a track of 350.
    m_maxTrackWidth = width - 25 * scale();
    m_container->setNeedsDisplay();
}

void EMEAGLSlider::setDark(bool dark)
{
    if (m_dark == dark) return;
    m_dark = dark;
    m_container->setNeedsDisplay();
}

void EMEAGLSlider::setHidden(bool hidden)
{
    if (m_hidden == hidden) return;
    m_hidden = hidden;
    m_container->setNeedsDisplay();
}

void EMEAGLSlider::setAppearance(int appearance)
{
    if (m_appearance == appearance) return;
    m_appearance = appearance;
    m_container->setNeedsDisplay();
}

// Sends no actions, so an action may call it without starting itself again. The value is not
// clamped, unlike one that comes from a touch.
void EMEAGLSlider::setProgress(float progress)
{
    if (m_progress == progress) return;
    m_progress = progress;
    m_container->setNeedsDisplay();
}

gfx::Rect EMEAGLSlider::thumbRect() const
{
    const double s = scale();
    // Progress 0.5 is the centre. On a track of 350, progress 0.25 puts the thumb's middle 87.5 to
    // the left.
    return { m_center.x + (m_progress - 0.5) * m_maxTrackWidth - 12.5 * s, m_center.y - 12.5 * s, 25 * s, 25 * s };
}

void EMEAGLSlider::addTarget(Action action, unsigned event)
{
    m_callbacksForControlEvents[event].push_back(std::move(action));
}

std::string EMEAGLSlider::frameName(const char* part) const
{
    return std::string(part) + (m_dark ? "_dark.png" : "_light.png");
}

void EMEAGLSlider::getTexCoordForFrameNamed(const std::string& name, gfx::Point& begin, gfx::Point& end) const
{
    // A missing atlas or frame yields an empty rectangle at the origin, and the size falls back to
    // 1 to avoid dividing by zero.
    const gfx::Rect f = (m_framesInfo ? m_framesInfo->frame(name) : std::nullopt).value_or(gfx::Rect(0, 0, 0, 0));
    const gfx::Size size = m_framesInfo ? m_framesInfo->size() : gfx::Size();
    const double w = size.width > 0 ? size.width : 1, h = size.height > 0 ? size.height : 1;
    begin = { f.x() / w, f.y() / h };
    end = { (f.x() + f.width()) / w, (f.y() + f.height()) / h };
}

void EMEAGLSlider::drawQuadInRect(const gfx::Rect& r, const std::string& name, bool flipped)
{
    gfx::Point begin, end;
    getTexCoordForFrameNamed(name, begin, end);
    // Swapping both corners turns the image by half a turn, which lets one arrow image serve both
    // ends.
    if (flipped) std::swap(begin, end);
    const GLfloat x0 = GLfloat(r.x()), y0 = GLfloat(r.y()), x1 = GLfloat(r.x() + r.width()),
                  y1 = GLfloat(r.y() + r.height());
    const GLfloat vertices[] = { x0, y0, 2, x1, y0, 2, x0, y1, 2, x1, y1, 2 };
    const GLfloat coordinates[] = { GLfloat(begin.x), GLfloat(begin.y), GLfloat(end.x), GLfloat(begin.y),
        GLfloat(begin.x), GLfloat(end.y), GLfloat(end.x), GLfloat(end.y) };
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void EMEAGLSlider::draw()
{
    if (m_hidden) return;
    const double s = scale();
    const double cx = m_center.x, cy = m_center.y;
    glDisable(GL_CULL_FACE);
    if (m_appearance == Slider) {
        drawQuadInRect({ cx - m_maxTrackWidth / 2, cy - s, m_maxTrackWidth, 2 * s }, frameName("track"), false);
        drawQuadInRect({ cx - m_width / 2, cy - 12.5 * s, 25 * s, 25 * s }, frameName("arrow"), false);
        drawQuadInRect({ cx + m_width / 2 - 25 * s, cy - 12.5 * s, 25 * s, 25 * s }, frameName("arrow"), true);
        // Drawn last because it covers an arrow exactly when the progress is 0 or 1.
        drawQuadInRect(thumbRect(), frameName(m_active ? "thumb_active" : "thumb"), false);
    } else {
        // Half progress on a track of 350 draws 175, reaching 87.5 to each side of the centre.
        const double b = m_maxTrackWidth * m_progress;
        drawQuadInRect({ cx - b / 2, cy - s, b, 2 * s }, frameName("track"), false);
    }
    glEnable(GL_CULL_FACE);
}

// Clamps to 0 and 1 at the track's ends, which also keeps a track of zero length from reaching the
// division. Redrawing and sending actions are left to the callers.
void EMEAGLSlider::correctProgressWithX(double x)
{
    const double left = m_center.x - m_maxTrackWidth / 2, right = m_center.x + m_maxTrackWidth / 2;
    if (x <= left)
        m_progress = 0;
    else if (x >= right)
        m_progress = 1;
    else
        m_progress = float((x - left) / (right - left));
}

void EMEAGLSlider::sendActions(unsigned event)
{
    auto it = m_callbacksForControlEvents.find(event);
    if (it == m_callbacksForControlEvents.end()) return;
    // An action may add actions; the ones registered when the event came are the ones sent.
    const std::vector<Action> actions = it->second;
    for (const Action& action : actions) action(*this);
}

void EMEAGLSlider::touchesBegan(gfx::Point location)
{
    const double s = scale();
    const gfx::Rect thumb = thumbRect();
    // Remembers where the thumb was gripped: a touch 6 pixels right of its middle stays 6 pixels
    // right during the drag, so the thumb does not jump.
    m_touchPointOffset = { location.x * s - thumb.midX(), location.y * s - thumb.midY() };
    m_active = true;
}

void EMEAGLSlider::touchesMoved(gfx::Point location)
{
    correctProgressWithX(location.x * scale() - m_touchPointOffset.x);
    sendActions(ValueChanged);
    m_container->setNeedsDisplay();
}

void EMEAGLSlider::touchesEnded(gfx::Point location)
{
    m_active = false;
    // The final progress and the inactive state are set before the actions run, so they see the
    // finished drag.
    correctProgressWithX(location.x * scale() - m_touchPointOffset.x);
    sendActions(TouchUpInside);
    m_container->setNeedsDisplay();
}

// Keeps the progress of the last move; an action that wants the old value back has to restore it.
void EMEAGLSlider::touchesCancelled()
{
    m_active = false;
    sendActions(TouchCancel);
    m_container->setNeedsDisplay();
}

} // namespace lumentra
