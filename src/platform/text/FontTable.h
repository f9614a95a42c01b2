#pragma once
// The table from PostScript names to installed faces, read from a property list:
//   { "fallback": {"family": F}, "faces": { name: {"family": F, "bold": B, "italic": I}, ... } }
// A face is found through fontconfig by family, weight and slant; it counts as installed when fontconfig's
// best match has that family. Font files in the bundle's top level and its "Fonts" folder are registered with
// fontconfig first, so a table entry can name a face that ships with the application.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/Forward.h"

namespace lumentra::txt {

class FontTable {
public:
    struct Entry {
        std::string family;
        bool bold = false;
        bool italic = false;
    };

    // The main bundle's table (and its font files), read on first use; a later change of the main bundle's
    // path does not reach it. Thread-safe.
    static const FontTable& shared();

    // A table read from `plistPath`; font files in `fontFolder` (when given) are registered. A missing or
    // unreadable file gives a table without names, whose fallback is "DejaVu Sans".
    explicit FontTable(const std::string& plistPath, const std::string& fontFolder = "");
    ~FontTable();
    FontTable(const FontTable&) = delete;
    FontTable& operator=(const FontTable&) = delete;

    // Never returns null (see Font::create). Thread-safe.
    FontRef createFont(std::string_view postScriptName, double size) const;
    // The fallback face at a size, named by its family.
    FontRef fallbackFont(double size) const;

    std::optional<Entry> entry(std::string_view postScriptName) const;
    const Entry& fallbackEntry() const;
    std::vector<std::string> names() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace lumentra::txt
