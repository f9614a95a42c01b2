#pragma once
// Faces that stand in for a font's face where it lacks a character, as the platform substitutes them: fontconfig
// is asked for a face of the same weight and slant that has every character of the cluster, ranked as near the
// font's family as it can, and the answers are remembered per face and script, so that a script costs one
// question for most texts. Platform-internal: include it only from .cpp files of the text module.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Forward.h"

namespace lumentra::txt {

class FontFace;

class FontFallback {
public:
    // Process-wide; never destroyed. Thread-safe.
    static FontFallback& shared();

    // A face other than `base` with a glyph for every character of `cluster` (default-ignorable characters and
    // controls aside); null when no installed face has them all. `script` is an hb_script_t. `base` must be
    // one of the process-wide faces (FontFace::get), which live as long as the process.
    std::shared_ptr<const FontFace> faceFor(const FontFace& base, uint32_t script, std::u16string_view cluster);
    // A stand-in face at a size, named by its family and marked as a fallback. Never returns null. The fonts
    // made are kept, so that the runs of a text share them.
    FontRef fontFor(const std::shared_ptr<const FontFace>& face, double size);

private:
    struct Substitutes {
        // The faces found so far, in the order they were found.
        std::vector<std::shared_ptr<const FontFace>> faces;
        // Characters for which fontconfig named no other face that has them (none is installed).
        std::set<char32_t> unmatched;
    };

    std::mutex m_mutex;
    std::map<std::pair<const FontFace*, uint32_t>, Substitutes> m_substitutes;
    std::map<std::pair<const FontFace*, double>, FontRef> m_fonts;
};

} // namespace lumentra::txt
