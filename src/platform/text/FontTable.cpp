/*
 * Turns a font name into a sized font through a property list that maps names to a family and
 * style, with fontconfig finding the installed face. The constructor starts fontconfig, registers
 * the folder's font files and then reads the list, so that later look-ups can match the registered
 * files. createFont resolves a name on first request, remembers the outcome even when it is a
 * failure, and puts the fallback face in its place. Look-ups take the table's mutex first and
 * fontconfig's inside resolve; keep that order to avoid a deadlock.
 */
#include "text/FontTable.h"

#include <dirent.h>
#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/Sanitizers.h"
#include "foundation/Text.h"
#include "text/FontImpl.h"

#if defined(LUMENTRA_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace lumentra::txt {

namespace {

// Stays in force when the list has no fallback entry or one with an empty family.
constexpr const char* kDefaultFallbackFamily = "DejaVu Sans";

// Each table's constructor calls this; call_once makes later calls do nothing and concurrent ones
// wait until the first has finished.
void initFontconfig()
{
    static std::once_flag once;
    std::call_once(once, [] {
#if defined(LUMENTRA_ADDRESS_SANITIZER)
        // What fontconfig loses while it reads its configuration is its own, and the same in every process. Left
        // out of the leak check here rather than matched against the suppression below at exit, which has to
        // read the debugging information of the allocator's frames: a third of a second for each program run.
        __lsan_disable();
        FcInit();
        __lsan_enable();
#else
        FcInit();
#endif
    });
}

// Frees a pattern on each way out of resolve, the early returns included.
struct FontPatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, FontPatternDeleter>;

// Goes by the name alone and ignores case, so "Text.TTF" counts; the contents are not looked at
// here.
bool isFontFile(const std::string& name)
{
    std::string ext = fnd::toLower(fnd::pathExtension(name));
    return ext == "ttf" || ext == "otf" || ext == "ttc";
}

// Looks at the folder itself, not at folders below it. An empty path or a folder that cannot be
// opened is passed over in silence, so the constructor can try a "Fonts" folder that need not
// exist.
void registerFontFiles(const std::string& folder)
{
    if (folder.empty()) return;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::lock_guard lock(fontconfigMutex());
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        // The test for a leading dot drops ".", ".." and hidden files.
        if (name.empty() || name[0] == '.' || !isFontFile(name)) continue;
        std::string path = fnd::appendingPathComponent(folder, name);
        // A null configuration means the current one. A file that fails is logged and the loop
        // goes on to the next.
        if (!FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())))
            fnd::logf(fnd::LogLevel::Error, "font file %s could not be registered", path.c_str());
    }
    closedir(dir);
}

// The best installed face for an entry; null when fontconfig's best match is of another family (the face is
// not installed), unless `anyFamily` accepts whatever it finds.
std::shared_ptr<const FontFace> resolve(const FontTable::Entry& entry, bool anyFamily)
{
    std::string file, family;
    int index = 0;
    {
        // The lock covers this block only. File and family are copied into strings because
        // fontconfig's pointers belong to the match, which is freed at the closing brace.
        std::lock_guard lock(fontconfigMutex());
        PatternPtr pattern(FcPatternCreate());
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(entry.family.c_str()));
        FcPatternAddInteger(pattern.get(), FC_WEIGHT, entry.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern.get(), FC_SLANT, entry.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // FcFontMatch expects a pattern that has been through both substitutions, so these two
        // calls stay ahead of it.
        FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
        if (!match) return nullptr;
        FcChar8* value = nullptr;
        bool familyMatches = false;
        // A face can carry several family names, and a match on any of them counts. The first is
        // kept as a default for anyFamily; a matching one replaces it, in the face's own spelling:
        // an entry "dejavu sans" yields "DejaVu Sans".
        for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i) {
            if (i == 0) family = reinterpret_cast<const char*>(value);
            if (FcStrCmpIgnoreCase(value, reinterpret_cast<const FcChar8*>(entry.family.c_str())) == 0) {
                familyMatches = true;
                family = reinterpret_cast<const char*>(value);
            }
        }
        if (!familyMatches && !anyFamily) return nullptr;
        if (FcPatternGetString(match.get(), FC_FILE, 0, &value) != FcResultMatch) return nullptr;
        file = reinterpret_cast<const char*>(value);
        // The index stays 0 when the match does not give one.
        FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
    }
    return FontFace::get(file, index, family);
}

} // namespace

// Made on first use, so it is ready whatever the order of static initialisation. It is not
// recursive: code that holds it must not call resolve or registerFontFiles, which lock it
// themselves.
std::mutex& fontconfigMutex()
{
    static std::mutex mutex;
    return mutex;
}

#if defined(LUMENTRA_ADDRESS_SANITIZER)
// Fontconfig loses a few bytes while it parses its configuration (FcInit), once per process. Its frames have no
// frame pointers, so the report can name only the library; our own patterns are all held by PatternPtr.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
#endif

// The entries and the fallback are settled in the constructor and read without a lock afterwards.
// The mutable members are filled by const look-ups and need the mutex.
struct FontTable::Impl {
    std::map<std::string, Entry, std::less<>> entries;
    Entry fallback { kDefaultFallbackFamily };

    mutable std::mutex mutex;
    // A name's face once looked up; null when its face is not installed.
    mutable std::map<std::string, std::shared_ptr<const FontFace>, std::less<>> faces;
    // Null until first needed, then kept for the life of the table.
    mutable std::shared_ptr<const FontFace> fallbackFace;

    // Entries without a family are dropped, so their names behave like names the list does not
    // have.
    void read(const fnd::Value& plist)
    {
        auto entryFrom = [](const fnd::Value& v) {
            Entry e;
            e.family = v.get("family").asString();
            e.bold = v.get("bold").asBool();
            e.italic = v.get("italic").asBool();
            return e;
        };
        if (const fnd::Value* f = plist.find("fallback"); f && !f->get("family").asString().empty())
            fallback = entryFrom(*f);
        for (const auto& [name, v] : plist.get("faces").asDictionary()) {
            Entry e = entryFrom(v);
            if (!e.family.empty()) entries.emplace(name, e);
        }
    }

    // The caller must hold the mutex. The result is remembered even when it is the empty face, so
    // the error is logged once per table.
    std::shared_ptr<const FontFace> fallbackFaceLocked() const
    {
        if (!fallbackFace) {
            // Any family is accepted here, since a face of another family still shows text.
            fallbackFace = resolve(fallback, true);
            if (!fallbackFace) {
                fnd::logf(
                    fnd::LogLevel::Error, "no font installed for the fallback family %s", fallback.family.c_str());
                fallbackFace = FontFace::empty();
            }
        }
        return fallbackFace;
    }
};

FontTable::FontTable(const std::string& plistPath, const std::string& fontFolder)
    : m_impl(std::make_unique<Impl>())
{
    initFontconfig();
    registerFontFiles(fontFolder);
    if (!fontFolder.empty()) registerFontFiles(fnd::appendingPathComponent(fontFolder, "Fonts"));
    if (std::optional<fnd::Value> plist = fnd::readPropertyListFile(plistPath))
        m_impl->read(*plist);
    else
        fnd::logf(fnd::LogLevel::Error, "font table %s is missing or unreadable", plistPath.c_str());
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
FontTable::~FontTable() = default;

// The table is allocated and not deleted, so it can still be used while the process exits.
const FontTable& FontTable::shared()
{
    static const FontTable* table = [] {
        std::string bundle = fnd::Bundle::main().bundlePath();
        return new FontTable(fnd::appendingPathComponent(bundle, "FontTable.plist"), bundle);
    }();
    return *table;
}

FontRef FontTable::createFont(std::string_view postScriptName, double size) const
{
    std::shared_ptr<const FontFace> face;
    {
        std::lock_guard lock(m_impl->mutex);
        // A stored null is a hit too. For a family that is not installed, the first call asks
        // fontconfig, warns and stores null; the second finds the null and goes straight to the
        // fallback, with no new query or warning.
        auto cached = m_impl->faces.find(postScriptName);
        if (cached != m_impl->faces.end()) {
            face = cached->second;
        } else {
            auto it = m_impl->entries.find(postScriptName);
            if (it != m_impl->entries.end()) face = resolve(it->second, false);
            if (!face && it != m_impl->entries.end())
                fnd::logf(fnd::LogLevel::Warning, "font %s: family %s is not installed, using the fallback",
                    std::string(postScriptName).c_str(), it->second.family.c_str());
            m_impl->faces.emplace(std::string(postScriptName), face);
        }
        // Still inside the lock, which fallbackFaceLocked needs. The font keeps the name that was
        // asked for and is marked as a fallback.
        if (!face) return makeFont(std::string(postScriptName), size, m_impl->fallbackFaceLocked(), true);
    }
    return makeFont(std::string(postScriptName), size, std::move(face), false);
}

FontRef FontTable::fallbackFont(double size) const
{
    std::lock_guard lock(m_impl->mutex);
    return makeFont(m_impl->fallback.family, size, m_impl->fallbackFaceLocked(), true);
}

// Needs no lock, as the entries do not change after construction.
std::optional<FontTable::Entry> FontTable::entry(std::string_view postScriptName) const
{
    auto it = m_impl->entries.find(postScriptName);
    if (it == m_impl->entries.end()) return std::nullopt;
    return it->second;
}

// The reference is good for as long as the table lives.
const FontTable::Entry& FontTable::fallbackEntry() const
{
    return m_impl->fallback;
}

// The names come out sorted, in the order of the map.
std::vector<std::string> FontTable::names() const
{
    std::vector<std::string> out;
    for (const auto& [name, e] : m_impl->entries) out.push_back(name);
    return out;
}

} // namespace lumentra::txt
