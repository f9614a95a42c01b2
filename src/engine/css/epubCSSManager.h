#pragma once
// The process-wide style-sheet and font cache. Each style-sheet file is read and parsed once until clean(),
// and its rules are shared by every chapter parser built from it; fonts that font descriptions create are
// kept under an integer key. One lock guards both tables, and both hand out counted references, so a
// clean() while another thread styles never frees what that thread uses.
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/css/epubCSSParser.h"
#include "text/Forward.h"

namespace lumentra {

class epubCSSManager {
public:
    // Answers a style sheet's text, or nothing when it cannot be read.
    using StyleSheetReader = std::function<std::optional<std::u16string>(const std::string& path)>;

    // The one manager of the process; never destroyed.
    static epubCSSManager& sharedManager();

    // A manager of its own (tests count the reads through `reader`).
    explicit epubCSSManager(StyleSheetReader reader = readStyleSheet);
    ~epubCSSManager();
    epubCSSManager(const epubCSSManager&) = delete;
    epubCSSManager& operator=(const epubCSSManager&) = delete;

    // The parser of a chapter: the rules of the style sheet named as written in the chapter (resolved
    // against the chapter file `basePath`), then those of its inline style. Null when `basePath` is empty.
    // Safe from any thread.
    std::unique_ptr<epubCSSParser> parserWithFilename(const std::optional<std::string>& filename,
        const std::optional<std::u16string>& inlineStyle, float baseFontSize, const std::string& basePath);
    // The same for one thread at a time, with the path from setBasePath().
    void setBasePath(const std::string& basePath);
    std::unique_ptr<epubCSSParser> parserWithFilename(const std::optional<std::string>& filename,
        const std::optional<std::u16string>& inlineStyle, float baseFontSize);

    // Forgets every parsed style sheet and every cached font.
    void clean();

    // The font kept under the key, or null.
    txt::FontRef cachedFontWithHash(int hash) const;
    // Keeps the font under the key (a later font of the same key replaces it); a null font is ignored.
    void setCachedFont(txt::FontRef font, int hash);
    void clearFonts();
    // Fonts by name and whole size ("%s_%d").
    txt::FontRef cachedFontWithName(const std::string& name, float size) const;
    void setCachedFont(txt::FontRef font, const std::string& name, float size);

    // A style sheet's text: UTF-8 without a leading byte-order mark, or Latin-1 when it is not UTF-8. Nothing
    // for what is no plain readable file, or a file of more than epubCSSParser::kMaxStyleSheetLength bytes; the
    // second form says which in `failure`, the first logs it.
    static std::optional<std::u16string> readStyleSheet(const std::string& path);
    static std::optional<std::u16string> styleSheetText(const std::string& path, std::string& failure);
    static std::u16string decodeStyleSheet(std::string_view bytes);
    // Where a style sheet named in the chapter at `basePath` lies: the name percent-decoded and resolved
    // against the chapter's folder. Nothing when it would lie outside the book's folder (the nearest folder
    // above the chapter holding "META-INF/container.xml", else the chapter's own folder).
    static std::optional<std::string> styleSheetPath(const std::string& basePath, const std::string& filename);

private:
    using Rules = std::shared_ptr<const epubTagStyleArray>;
    struct SheetLoad {
        std::shared_future<Rules> rules;
    };
    struct FontHashElement;

    Rules rulesForStyleSheet(const std::string& basePath, const std::string& filename);
    void clearFontsLocked();

    const StyleSheetReader m_reader;
    mutable std::mutex m_lock;
    std::string m_basePath;
    // Keyed by the full path; a sheet being read by one thread is waited for by the others.
    std::unordered_map<std::string, std::shared_ptr<SheetLoad>> m_cssRulesByFilenames;
    std::unordered_map<std::string, txt::FontRef> m_fonts;
    FontHashElement* m_ut_fonts = nullptr;
};

} // namespace lumentra
