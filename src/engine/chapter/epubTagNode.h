#pragma once
// One element of a chapter: which element it is, the characters of the chapter text it covers, the picture it
// places, and the paragraph margins that the style cascade writes and the pager reads.
#include <memory>
#include <string>

#include "engine/chapter/epubNode.h"
#include "engine/chapter/epubTagInfo.h"

namespace lumentra {

namespace fnd {
class XMLAttributes;
}

class epubImage;

class epubTagNode final : public epubNode {
public:
    epubTagNode()
        : epubNode(0)
    {
    }
    static std::shared_ptr<epubTagNode> node() { return std::make_shared<epubTagNode>(); }

    const Children& children() const override { return m_children; }
    void setChildren(Children children) override { m_children = std::move(children); }
    // Appends a node to the children; its parent is the caller's to set.
    void addTextChild(std::shared_ptr<epubNode> child) { m_children.push_back(std::move(child)); }

    fnd::Range range() const override { return { m_location, m_length }; }
    // Has no effect: the parser sets the location and the length one by one.
    void setRange(fnd::Range) override { }
    size_t location() const { return m_location; }
    void setLocation(size_t location) { m_location = location; }
    size_t length() const { return m_length; }
    void setLength(size_t length) { m_length = length; }

    const epubTagInfo& tagInfo() const { return m_tagInfo; }
    void setTagInfo(epubTagInfo tagInfo) { m_tagInfo = std::move(tagInfo); }
    // The full path of the picture of an "img" element; empty otherwise.
    const std::string& src() const { return m_src; }
    void setSrc(std::string src) { m_src = std::move(src); }
    const std::shared_ptr<epubImage>& image() const { return m_image; }
    void setImage(std::shared_ptr<epubImage> image) { m_image = std::move(image); }

    // Points.
    float marginTop() const { return m_marginTop; }
    void setMarginTop(float margin) { m_marginTop = margin; }
    float marginBottom() const { return m_marginBottom; }
    void setMarginBottom(float margin) { m_marginBottom = margin; }

    // True for "p", "h1" … "h6", "blockquote", "li", "img" and "div".
    bool isParagraph() const;

    epubTagNode* asTagNode() override { return this; }
    const epubTagNode* asTagNode() const override { return this; }

private:
    Children m_children;
    size_t m_location = 0;
    size_t m_length = 0;
    epubTagInfo m_tagInfo;
    std::string m_src;
    std::shared_ptr<epubImage> m_image;
    float m_marginTop = 0;
    float m_marginBottom = 0;
};

// The tag information of an element: its name and its "class" and "id" attributes as they are (an empty attribute
// stays an empty, present part; the class is never split at spaces).
epubTagInfo tagInfoWithName(const std::string& name, const fnd::XMLAttributes& attributes);

} // namespace lumentra
