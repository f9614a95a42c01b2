#pragma once
// What every row of the contents, bookmarks and notes list answers: its height in points.
namespace lumentra {

class EMAnyContentsCell {
public:
    virtual ~EMAnyContentsCell() = default;
    virtual double height() const = 0;
};

} // namespace lumentra
