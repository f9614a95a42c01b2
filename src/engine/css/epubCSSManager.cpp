/*
 * Builds style sheet parsers for chapters and keeps what is costly to make again: the parsed rules
 * of each sheet, and fonts looked up by hash or by name and size. A request for a parser resolves
 * the sheet's name against the chapter's path, takes the rules from the cache or reads and decodes
 * the file, and then adds the inline rules. One lock guards the base path and all the caches, but
 * it is not held while a sheet is read or parsed.
 */
#include "engine/css/epubCSSManager.h"

#include <cmath>
#include <filesystem>

#include <uthash.h>

#include "engine/chapter/BookPaths.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"

namespace lumentra {

namespace fs = std::filesystem;

// An entry of the intrusive uthash table: the table links entries through hh, so one must be taken
// out of the table before it is deleted.
struct epubCSSManager::FontHashElement {
    int key = 0;
    txt::FontRef font;
    UT_hash_handle hh;
};

namespace {

std::string fontNameKey(const std::string& name, float size)
{
    return fnd::format("%s_%d", name.c_str(), static_cast<int>(std::lround(size)));
}

} // namespace

epubCSSManager& epubCSSManager::sharedManager()
{
    // Never deleted, so it stays usable while other static objects are being destroyed at exit.
    static epubCSSManager* manager = new epubCSSManager;
    return *manager;
}

epubCSSManager::epubCSSManager(StyleSheetReader reader)
    : m_reader(std::move(reader))
{
}

epubCSSManager::~epubCSSManager()
{
    clearFonts();
}

void epubCSSManager::setBasePath(const std::string& basePath)
{
    std::lock_guard guard(m_lock);
    m_basePath = basePath;
}

std::unique_ptr<epubCSSParser> epubCSSManager::parserWithFilename(
    const std::optional<std::string>& filename, const std::optional<std::u16string>& inlineStyle, float baseFontSize)
{
    std::string basePath;
    {
        // Copied under the lock and released at once, since rulesForStyleSheet takes the same lock
        // further on.
        std::lock_guard guard(m_lock);
        basePath = m_basePath;
    }
    return parserWithFilename(filename, inlineStyle, baseFontSize, basePath);
}

std::unique_ptr<epubCSSParser> epubCSSManager::parserWithFilename(const std::optional<std::string>& filename,
    const std::optional<std::u16string>& inlineStyle, float baseFontSize, const std::string& basePath)
{
    // Without a base path there is nothing to resolve a sheet against, so the caller gets null
    // even when it passed an inline style.
    if (basePath.empty()) return nullptr;
    auto parser = std::make_unique<epubCSSParser>(baseFontSize);
    if (filename) {
        const Rules rules = rulesForStyleSheet(basePath, *filename);
        parser->appendRules(*rules);
    }
    if (inlineStyle) parser->appendRules(epubCSSParser::rulesForRawCSS(*inlineStyle));
    return parser;
}

// The first request for a key puts a shared future in the map and becomes its reader; later ones
// find the entry and wait on that future. A sheet that cannot be read yields an empty rule list,
// never null, and stays cached as such until clean().
epubCSSManager::Rules epubCSSManager::rulesForStyleSheet(const std::string& basePath, const std::string& filename)
{
    const std::optional<std::string> path = styleSheetPath(basePath, filename);
    // A name outside the book is cached as an unreadable sheet, under the path it resolves to.
    const std::string key
        = path ? *path : fnd::appendingPathComponent(fnd::deletingLastPathComponent(basePath), filename);
    std::shared_ptr<SheetLoad> load;
    std::optional<std::promise<Rules>> reading;
    {
        std::lock_guard guard(m_lock);
        std::shared_ptr<SheetLoad>& entry = m_cssRulesByFilenames[key];
        if (!entry) {
            reading.emplace();
            entry = std::make_shared<SheetLoad>(SheetLoad { reading->get_future().share() });
        }
        load = entry;
    }
    if (reading) {
        // Read outside the lock; other requests for the same sheet wait for this one.
        try {
            const std::optional<std::u16string> text = path ? m_reader(*path) : std::nullopt;
            reading->set_value(std::make_shared<const epubTagStyleArray>(
                text ? epubCSSParser::rulesForRawCSS(*text) : epubTagStyleArray()));
        } catch (...) {
            {
                // The entry goes before the exception is handed out, so a waiter that tries again
                // starts a new read instead of meeting the failed one. The comparison with load
                // spares a newer entry, put there by another request after clean() emptied the
                // map.
                std::lock_guard guard(m_lock);
                const auto found = m_cssRulesByFilenames.find(key);
                if (found != m_cssRulesByFilenames.end() && found->second == load) m_cssRulesByFilenames.erase(found);
            }
            reading->set_exception(std::current_exception());
        }
    }
    // Waits without the lock; if the read threw, the exception is rethrown here to the reader and
    // to each waiter.
    return load->rules.get();
}

void epubCSSManager::clean()
{
    std::lock_guard guard(m_lock);
    // A read in progress keeps its SheetLoad through its own pointer, so its requesters still get
    // their rules, though the map no longer holds them.
    m_cssRulesByFilenames.clear();
    m_fonts.clear();
    clearFontsLocked();
}

txt::FontRef epubCSSManager::cachedFontWithHash(int hash) const
{
    std::lock_guard guard(m_lock);
    FontHashElement* element = nullptr;
    HASH_FIND_INT(m_ut_fonts, &hash, element);
    // The result is made before the guard lets go, so another thread cannot delete the element
    // while its font is being copied.
    return element ? element->font : nullptr;
}

void epubCSSManager::setCachedFont(txt::FontRef font, int hash)
{
    if (!font) return;
    auto* element = new FontHashElement;
    element->key = hash;
    element->font = std::move(font);
    FontHashElement* replaced = nullptr;
    {
        std::lock_guard guard(m_lock);
        // Hands back the element that had the same hash, if there was one; it is out of the table
        // by then and can be deleted after the lock is released.
        HASH_REPLACE_INT(m_ut_fonts, key, element, replaced);
    }
    delete replaced;
}

void epubCSSManager::clearFonts()
{
    std::lock_guard guard(m_lock);
    clearFontsLocked();
}

// The caller must hold m_lock. Only the fonts kept by hash go; those kept by name are cleared in
// clean().
void epubCSSManager::clearFontsLocked()
{
    FontHashElement* element = nullptr;
    FontHashElement* next = nullptr;
    // HASH_ITER fetches the next element ahead of the body, which is what allows the current one
    // to be deleted here.
    HASH_ITER(hh, m_ut_fonts, element, next)
    {
        HASH_DEL(m_ut_fonts, element);
        delete element;
    }
}

txt::FontRef epubCSSManager::cachedFontWithName(const std::string& name, float size) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_fonts.find(fontNameKey(name, size));
    return found == m_fonts.end() ? nullptr : found->second;
}

void epubCSSManager::setCachedFont(txt::FontRef font, const std::string& name, float size)
{
    if (!font) return;
    std::lock_guard guard(m_lock);
    m_fonts[fontNameKey(name, size)] = std::move(font);
}

std::optional<std::u16string> epubCSSManager::readStyleSheet(const std::string& path)
{
    std::string failure;
    std::optional<std::u16string> text = styleSheetText(path, failure);
    if (!text) fnd::logf(fnd::LogLevel::Error, "style sheet %s not read: %s", path.c_str(), failure.c_str());
    return text;
}

std::optional<std::u16string> epubCSSManager::styleSheetText(const std::string& path, std::string& failure)
{
    // Only plain files: opening a pipe or a device named as a style sheet would block the chapter parse.
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        failure = "no such plain file";
        return std::nullopt;
    }
    const uintmax_t size = fs::file_size(path, error);
    // Checked before reading, so that an oversized file is never loaded. If the size cannot be
    // had, the read below decides.
    if (!error && size > epubCSSParser::kMaxStyleSheetLength) {
        failure = fnd::format("the file holds %ju bytes, more than the %zu a style sheet may hold", size,
            epubCSSParser::kMaxStyleSheetLength);
        return std::nullopt;
    }
    const std::optional<fnd::Data> bytes = fnd::FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) {
        failure = "the file cannot be read";
        return std::nullopt;
    }
    return decodeStyleSheet(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::u16string epubCSSManager::decodeStyleSheet(std::string_view bytes)
{
    // A byte-order mark would otherwise stick to the first selector.
    if (fnd::hasPrefix(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
    if (fnd::isValidUtf8(bytes)) return fnd::toUtf16(bytes);
    std::u16string latin1;
    latin1.reserve(bytes.size());
    // Bytes that are not valid UTF-8 are taken as Latin-1, where each byte is its own code point:
    // 0xE9 becomes U+00E9. Without the step through unsigned char, a signed char would be
    // sign-extended to 0xFFE9.
    for (const char c : bytes) latin1.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return latin1;
}

std::optional<std::string> epubCSSManager::styleSheetPath(const std::string& basePath, const std::string& filename)
{
    std::error_code error;
    const fs::path chapterPath = fs::absolute(basePath, error).lexically_normal();
    if (error) return std::nullopt;
    // The name is relative to the chapter's folder: for a chapter /b/text/1.html,
    // "../css/a%20b.css" gives "/b/css/a b.css". Decoding comes before the check below, so that
    // the path checked is the very one that is opened.
    const std::string path = fnd::standardizePath(
        fnd::appendingPathComponent(chapterPath.parent_path().string(), fnd::percentDecode(filename)));
    if (!fnd::isPathInside(path, bookFolderOfChapter(chapterPath.string()))) return std::nullopt;
    return path;
}

} // namespace lumentra
