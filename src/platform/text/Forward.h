/*
 * Lets headers name these types and pass shared handles to them without their definitions; the
 * handles point to const, so holders share objects read-only.
 */
#pragma once
// Forward declarations of the text module.
#include <memory>

namespace lumentra::txt {

struct Range;
class Font;
class FontTable;
class ParagraphStyle;
class Attributes;
class AttributedString;
class Typesetter;
class Line;
using FontRef = std::shared_ptr<const Font>;
using ParagraphStyleRef = std::shared_ptr<const ParagraphStyle>;
using AttributesRef = std::shared_ptr<const Attributes>;
using LineRef = std::shared_ptr<const Line>;

} // namespace lumentra::txt
