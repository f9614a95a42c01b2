#pragma once
// The reading settings: font, size, colours, alignment, hyphenation, double tap, antialiasing, single page in
// landscape, the character offset of the reading position and the open book's id. The user-defaults store is
// the only state: every getter reads it and every setter writes it at once, so any thread may use them.
#include <optional>
#include <string>

#include "foundation/KeyedArchive.h"

namespace lumentra {

namespace fnd {
class UserDefaults;
}

// The user-defaults keys; the framesetter and start-up read "hyphenationEnabled" directly.
namespace SettingsKey {
inline constexpr const char* FontName = "FontName";
inline constexpr const char* FontSize = "FontSize";
inline constexpr const char* BackgroundColor = "BackgroundColor";
inline constexpr const char* TextColor = "TextColor";
inline constexpr const char* TextAlignment = "kTextAlignment";
inline constexpr const char* HyphenationEnabled = "hyphenationEnabled";
inline constexpr const char* DoubleTapEnabled = "doubleTapEnabled";
inline constexpr const char* AntialiasingEnabled = "antialiasingEnabled";
inline constexpr const char* SinglePageLandscape = "singlePageLandscape";
inline constexpr const char* SymbolOffset = "symbolOffset";
inline constexpr const char* RememberBook = "RememberBook";
inline constexpr const char* FirstLaunch = "firstLaunch";
inline constexpr const char* UpdateFrom12 = "updateFrom12";
inline constexpr const char* CurrentBook = "currentBook";
} // namespace SettingsKey

class SettingsManager {
public:
    // The process-wide instance over the standard user-defaults store, made on first use (running the
    // first-launch and upgrade steps) and never freed.
    static SettingsManager& manager();
    // An instance over another store (tools, tests); the first-launch and upgrade steps run on it now.
    explicit SettingsManager(fnd::UserDefaults& store);
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    std::string fontName() const; // "CharterC" when unset
    void setFontName(const std::string& name);
    double fontSize() const; // 16.0 when unset
    void setFontSize(double size);
    // White and black when unset or unreadable; that default is then written to the store.
    fnd::ColorComponents backgroundColor();
    void setBackgroundColor(const fnd::ColorComponents& color);
    fnd::ColorComponents textColor();
    void setTextColor(const fnd::ColorComponents& color);
    // The alignment row chosen in the settings screen; lines are justified when it is not 0.
    int aligmentType() const;
    void setAligmentType(int type);
    bool hyphenationIsEnabled() const;
    void setHyphenationIsEnabled(bool enabled);
    bool doubleTapIsEnable() const;
    void setDoubleTapIsEnable(bool enabled);
    bool blurIsEnable() const;
    void setBlurIsEnable(bool enabled);
    bool singlePageLandscape() const;
    void setSinglePageLandscape(bool enabled);
    // The character offset (UTF-16 units) of the reading position inside the saved chapter. One value for
    // every book; the book record also keeps it per book.
    long symbolOffset() const;
    void setSymbolOffset(long offset);
    // The id of the book open in the reading screen; none removes it.
    void rememberBook(const std::optional<std::string>& bookId);
    std::optional<std::string> popupBook() const;

    // The caches folder: book files, book folders, the library file and the settings file live there.
    static std::string cacheFolder();

private:
    SettingsManager();
    fnd::UserDefaults& store() const;
    void runLaunchSteps();
    fnd::ColorComponents storedColor(const char* key, const fnd::ColorComponents& fallback);

    fnd::UserDefaults* m_store = nullptr; // null: the standard store, looked up on every use
};

} // namespace lumentra
