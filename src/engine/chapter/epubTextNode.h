#pragma once
// A run of text as a node: it has a range and never any children.
#include "engine/chapter/epubNode.h"

namespace lumentra {

class epubTextNode final : public epubNode {
public:
    epubTextNode()
        : epubNode(1)
    {
    }

    // Always empty; setting children is ignored.
    const Children& children() const override;
    void setChildren(Children) override { }

    fnd::Range range() const override { return m_range; }
    void setRange(fnd::Range range) override { m_range = range; }

private:
    fnd::Range m_range;
};

} // namespace lumentra
