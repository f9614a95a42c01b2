#pragma once
// A font: a face found by PostScript name, at a size in pixels. Immutable and safe to share between threads
// (FontRef). Names resolve through the bundle's font table (FontTable.plist) to installed faces; a name that
// the table does not hold, or whose face is not installed, gets the table's fallback face, so a font is never
// missing.
#include <memory>
#include <string>
#include <string_view>

#include "text/Forward.h"

namespace lumentra::txt {

class Font {
public:
    // Through the shared font table. Never returns null. A size that is not a positive finite number
    // becomes 12, the platform's default.
    static FontRef create(std::string_view postScriptName, double size);
    // The same name and face at another size. Never returns null.
    FontRef withSize(double size) const;

    // The name as it was asked for, whatever face answers it.
    const std::string& name() const;
    double size() const;
    // The face's file and its index in a collection file; an empty path only when no face at all is
    // installed.
    const std::string& faceFile() const;
    int faceIndex() const;
    const std::string& familyName() const;
    // True when the name was answered by the fallback face.
    bool isFallback() const;

    // Metrics in pixels at this size. Ascent and descent are distances above and below the baseline (both
    // positive for ordinary faces); leading is the face's line gap.
    double ascent() const;
    double descent() const;
    double leading() const;
    double capHeight() const;
    double xHeight() const;
    // Below the baseline (negative) and the line's thickness.
    double underlinePosition() const;
    double underlineThickness() const;

    // The same name, size and face.
    bool operator==(const Font& other) const;

    // Platform-internal (text/FontImpl.h).
    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    ~Font();
    const Impl& impl() const { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace lumentra::txt
