/*
 * Parses a page size given as text and stores it only once both sides have passed every check.
 */
#include "Options.h"

#include <exception>

namespace lumentra::tool {

bool parsePageSize(const std::string& text, double& width, double& height)
{
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    double w = 0, h = 0;
    try {
        size_t used = 0;
        w = std::stod(text.substr(0, x), &used);
        if (used != x) return false;
        h = std::stod(text.substr(x + 1), &used);
        if (used != text.size() - x - 1) return false;
    } catch (const std::exception&) {
        return false;
    }
    // Negated so that NaN, which std::stod accepts, fails too.
    if (!(w >= 1 && h >= 1 && w <= 8192 && h <= 8192)) return false;
    width = w;
    height = h;
    return true;
}

} // namespace lumentra::tool
