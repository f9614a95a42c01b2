#pragma once
// A paragraph style: (specifier, value) settings kept in the order given and read back by specifier. The
// specifier numbers are the platform's, and stored files (marks) keep them, so they never change.
#include <initializer_list>
#include <memory>
#include <vector>

namespace lumentra::txt {

enum class ParagraphStyleSpecifier : unsigned char {
    Alignment = 0, // TextAlignment, one byte
    FirstLineHeadIndent = 1,
    HeadIndent = 2,
    TailIndent = 3,
    LineBreakMode = 6, // LineBreakMode, one byte
    LineSpacing = 10,
    ParagraphSpacing = 11, // after the paragraph
    ParagraphSpacingBefore = 12,
};

enum class TextAlignment : unsigned char { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

enum class LineBreakMode : unsigned char {
    WordWrapping = 0,
    CharWrapping = 1,
    Clipping = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

struct ParagraphStyleSetting {
    ParagraphStyleSpecifier specifier;
    double value;
};

class ParagraphStyle;
using ParagraphStyleRef = std::shared_ptr<const ParagraphStyle>;

class ParagraphStyle {
public:
    // One-byte specifiers (alignment, line break mode) keep their value as a byte: 3.7 reads back as 3.
    // A later setting of a specifier replaces an earlier one.
    explicit ParagraphStyle(std::vector<ParagraphStyleSetting> settings = {});
    static ParagraphStyleRef create(std::initializer_list<ParagraphStyleSetting> settings);
    static ParagraphStyleRef create(std::vector<ParagraphStyleSetting> settings);

    const std::vector<ParagraphStyleSetting>& settings() const { return m_settings; }
    bool contains(ParagraphStyleSpecifier specifier) const;
    // The setting's value, or the platform default when the style does not carry it: Natural for the
    // alignment, WordWrapping for the line break mode, 0 for every distance.
    double value(ParagraphStyleSpecifier specifier) const;
    TextAlignment alignment() const { return static_cast<TextAlignment>(value(ParagraphStyleSpecifier::Alignment)); }

    // Equal when every specifier reads back the same value.
    bool operator==(const ParagraphStyle& other) const;

private:
    std::vector<ParagraphStyleSetting> m_settings;
};

} // namespace lumentra::txt
