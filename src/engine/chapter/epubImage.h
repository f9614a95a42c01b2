#pragma once
// Where one picture of a chapter stands and how large it is: its character position in the chapter text (where
// the text holds U+FFFD), its size, whether it floats, its margins, and where the pager finally drew it.
#include <memory>
#include <string>

#include "graphics/Size.h"

namespace lumentra {

class epubImage {
public:
    // Reads the size from the file's header now: its pixel size times the screen scale, or 0 by 0 when the file
    // is not a picture that can be read.
    epubImage(std::string src, size_t textPosition);
    static std::shared_ptr<epubImage> imageWithSrc(std::string src, size_t textPosition)
    {
        return std::make_shared<epubImage>(std::move(src), textPosition);
    }

    // The picture's full path.
    const std::string& src() const { return m_src; }
    void setSrc(std::string src) { m_src = std::move(src); }
    size_t textPosition() const { return m_textPosition; }
    void setTextPosition(size_t position) { m_textPosition = position; }
    // The vertical place the pager chose; -1 until the picture is placed.
    float drawPosition() const { return m_drawPosition; }
    void setDrawPosition(float position) { m_drawPosition = position; }
    const gfx::Size& size() const { return m_size; }
    void setSize(gfx::Size size) { m_size = size; }
    // 0 a block picture, 1 floats left, 2 floats right.
    int floating() const { return m_floating; }
    void setFloating(int floating) { m_floating = floating; }

    // Points.
    float marginTop() const { return m_marginTop; }
    void setMarginTop(float margin) { m_marginTop = margin; }
    float marginRight() const { return m_marginRight; }
    void setMarginRight(float margin) { m_marginRight = margin; }
    float marginBottom() const { return m_marginBottom; }
    void setMarginBottom(float margin) { m_marginBottom = margin; }
    float marginLeft() const { return m_marginLeft; }
    void setMarginLeft(float margin) { m_marginLeft = margin; }

    // Shrinks a picture wider (or taller) than the given size to it, keeping its proportions; a smaller picture
    // stays as it is.
    void fitWidth(double width);
    void fitHeight(double height);

private:
    std::string m_src;
    size_t m_textPosition;
    float m_drawPosition = -1;
    gfx::Size m_size;
    int m_floating = 0;
    float m_marginTop = 0;
    float m_marginRight = 0;
    float m_marginBottom = 0;
    float m_marginLeft = 0;
};

} // namespace lumentra
