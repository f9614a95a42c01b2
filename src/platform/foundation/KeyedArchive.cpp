/*
 * Writes a colour as a binary keyed archive and reads one back. An archive is a property list
 * whose objects sit in one flat table and refer to each other by index; the top entry names the
 * root, and the root names its class. Reading follows those references in that order, checks the
 * class, and only then takes the components from whichever of several encodings is present.
 * Anything that does not fit gives nullopt, while writing replaces components that are not finite
 * by zero.
 */
#include "foundation/KeyedArchive.h"

#include <charconv>
#include <cmath>

#include "foundation/PlistNode.h"
#include "foundation/PropertyList.h"

namespace lumentra::fnd {

namespace {

constexpr int64_t kDeviceRGBColorSpace = 2;
constexpr int64_t kArchiveVersion = 100000;

// A reference to another object of the archive: a dictionary with the single key "CF$UID", holding
// the index in the "$objects" table.
Value uid(int64_t index)
{
    return Value::dictionary({ { "CF$UID", Value::integer(index) } });
}

// Shortest text that reads back to the same double.
std::string shortest(double value)
{
    // Large enough for any double in its shortest form, which takes at most 24 characters, so the
    // result's error code needs no check.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// "0.5 0.25 1" and the like, as the colour's NSRGB/NSWhite text holds it (a NUL may end it).
std::vector<double> parseComponents(const Data& text)
{
    std::vector<double> components;
    const char* p = reinterpret_cast<const char*>(text.data());
    const char* end = p + text.size();
    while (p < end && components.size() < 4) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
        if (p == end || *p == '\0') break;
        double value = 0;
        auto result = std::from_chars(p, end, value);
        // One malformed number voids the whole text, so "0.5 x 1" gives no components rather than
        // a colour made of the part before the fault. Reading stops after four numbers, and what
        // follows them is not looked at.
        if (result.ec != std::errc()) return {};
        components.push_back(value);
        p = result.ptr;
    }
    return components;
}

const Value* resolve(const Array& objects, const Value* reference)
{
    if (!reference) return nullptr;
    const Value* index = reference->find("CF$UID");
    if (!index || !index->isIntegerNumber()) return nullptr;
    int64_t i = index->asInt();
    // Index 0 is refused along with those out of range, because that place in the table holds
    // "$null", the archive's way of saying no object.
    if (i <= 0 || static_cast<uint64_t>(i) >= objects.size()) return nullptr;
    return &objects[static_cast<size_t>(i)];
}

bool isColorClass(const Value* cls)
{
    if (!cls || !cls->isDictionary()) return false;
    const std::string& name = cls->get("$classname").asString();
    return name == "UIColor" || name == "NSColor";
}

std::optional<double> number(const Value& object, const char* key)
{
    const Value* v = object.find(key);
    if (!v || !v->isNumber()) return std::nullopt;
    return v->asDouble();
}

// The encodings are tried in a fixed order: separate red, green and blue numbers, then the RGB
// text, the white text and the white number. A text that is present but too short ends the search
// instead of passing to the next. A white text of "0.5" gives 0.5 for red, green and blue, and
// alpha 1.
std::optional<ColorComponents> componentsOf(const Value& object)
{
    ColorComponents color;
    auto red = number(object, "UIRed");
    auto green = number(object, "UIGreen");
    auto blue = number(object, "UIBlue");
    if (red && green && blue) {
        color = { *red, *green, *blue, number(object, "UIAlpha").value_or(1.0) };
    } else if (const Value* rgb = object.find("NSRGB"); rgb && rgb->isData()) {
        auto c = parseComponents(rgb->asData());
        if (c.size() < 3) return std::nullopt;
        color = { c[0], c[1], c[2], c.size() > 3 ? c[3] : 1.0 };
    } else if (const Value* white = object.find("NSWhite"); white && white->isData()) {
        auto c = parseComponents(white->asData());
        if (c.empty()) return std::nullopt;
        color = { c[0], c[0], c[0], c.size() > 1 ? c[1] : 1.0 };
    } else if (auto w = number(object, "UIWhite")) {
        color = { *w, *w, *w, number(object, "UIAlpha").value_or(1.0) };
    } else {
        return std::nullopt;
    }
    // Number parsing accepts "inf" and "nan", so the check comes after all the encodings and
    // covers each of them.
    for (double c : { color.red, color.green, color.blue, color.alpha })
        if (!std::isfinite(c)) return std::nullopt;
    return color;
}

} // namespace

Data archivedDataWithColor(const ColorComponents& input)
{
    ColorComponents c { finiteOrZero(input.red), finiteOrZero(input.green), finiteOrZero(input.blue),
        finiteOrZero(input.alpha) };
    std::string rgb = shortest(c.red) + " " + shortest(c.green) + " " + shortest(c.blue) + " " + shortest(c.alpha);
    Data rgbBytes(rgb.begin(), rgb.end());
    // The text ends in a NUL, at which the parser above stops: the colour 1, 0.5, 0, 1 becomes "1
    // 0.5 0 1" and one zero byte.
    rgbBytes.push_back(0);

    Value color = Value::dictionary({
        { "$class", uid(2) },
        { "NSColorSpace", Value::integer(kDeviceRGBColorSpace) },
        { "NSRGB", Value::data(std::move(rgbBytes)) },
        { "UIColorComponentCount", Value::integer(4) },
        { "UIRed", Value::real(c.red) },
        { "UIGreen", Value::real(c.green) },
        { "UIBlue", Value::real(c.blue) },
        { "UIAlpha", Value::real(c.alpha) },
    });
    Value cls = Value::dictionary({
        { "$classname", "UIColor" },
        { "$classes", Value::array({ "UIColor", "NSObject" }) },
    });
    // The order of "$objects" has to match the references: "$null" is 0, the colour 1 (the root)
    // and its class 2 (the colour's "$class"). An object put in before them would shift both
    // numbers.
    Value archive = Value::dictionary({
        { "$archiver", "NSKeyedArchiver" },
        { "$version", Value::integer(kArchiveVersion) },
        { "$top", Value::dictionary({ { "root", uid(1) } }) },
        { "$objects", Value::array({ "$null", color, cls }) },
    });
    // Every part of the tree is representable, so this cannot fail.
    return dataFromPropertyList(archive, PropertyListFormat::Binary).value_or(Data());
}

std::optional<ColorComponents> unarchiveColor(const Data& bytes)
{
    auto archive = propertyListFromData(bytes);
    if (!archive || !archive->isDictionary()) return std::nullopt;
    // A missing archiver name is accepted; only a different one is refused.
    if (const Value* archiver = archive->find("$archiver"); archiver && archiver->asString() != "NSKeyedArchiver")
        return std::nullopt;
    const Value* objects = archive->find("$objects");
    const Value* top = archive->find("$top");
    if (!objects || !objects->isArray() || !top) return std::nullopt;
    const Array& list = objects->asArray();
    const Value* root = resolve(list, top->find("root"));
    if (!root || !root->isDictionary()) return std::nullopt;
    if (!isColorClass(resolve(list, root->find("$class")))) return std::nullopt;
    return componentsOf(*root);
}

std::optional<ColorComponents> unarchiveColor(const Value& archive)
{
    if (!archive.isData()) return std::nullopt;
    return unarchiveColor(archive.asData());
}

} // namespace lumentra::fnd
