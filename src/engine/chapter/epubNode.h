#pragma once
// A node of a chapter's tree. The chapter parser builds element nodes only; their ranges cover the chapter's
// plain text, which holds the text itself.
#include <memory>
#include <vector>

#include "foundation/Range.h"

namespace lumentra {

class epubTagNode;

class epubNode {
public:
    using Children = std::vector<std::shared_ptr<epubNode>>;

    virtual ~epubNode() = default;

    // 0 for an element node, 1 for a text node.
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }
    int nodeId() const { return m_nodeId; }
    void setNodeId(int nodeId) { m_nodeId = nodeId; }
    // The enclosing node, not owned; null for the root.
    epubNode* parent() const { return m_parent; }
    void setParent(epubNode* parent) { m_parent = parent; }

    // Owned, in document order.
    virtual const Children& children() const = 0;
    virtual void setChildren(Children children) = 0;
    // Null when there is no child.
    epubNode* firstChild() const;
    // The child after `child` (by identity); null when `child` is the last one or no child of this node.
    epubNode* rightBrotherTo(const epubNode* child) const;

    // Characters of the chapter text (UTF-16 code units).
    virtual fnd::Range range() const = 0;
    virtual void setRange(fnd::Range range) = 0;

    // This node as an element node; null for a text node.
    virtual epubTagNode* asTagNode() { return nullptr; }
    virtual const epubTagNode* asTagNode() const { return nullptr; }

protected:
    explicit epubNode(int type)
        : m_type(type)
    {
    }

private:
    int m_type;
    int m_nodeId = 0;
    epubNode* m_parent = nullptr;
};

} // namespace lumentra
