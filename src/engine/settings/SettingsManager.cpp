/*
 * Gives typed access to the reader's global settings, each kept under its own key in a
 * user-defaults store. The accessors hold no values themselves: they go through store(), which
 * picks the store given to the constructor or else the standard one. Both constructors run the
 * launch steps first, so the initial hyphenation and antialiasing values are in place before any
 * getter is called. Missing fonts fall back without being stored, while missing colours are
 * written back on first read.
 */
#include "engine/settings/SettingsManager.h"

#include "foundation/AppHome.h"
#include "foundation/UserDefaults.h"

namespace lumentra {

namespace {

constexpr const char* kDefaultFontName = "CharterC";
constexpr double kDefaultFontSize = 16.0;
constexpr fnd::ColorComponents kWhite { 1, 1, 1, 1 };
constexpr fnd::ColorComponents kBlack { 0, 0, 0, 1 };

} // namespace

SettingsManager& SettingsManager::manager()
{
    static SettingsManager* instance = new SettingsManager();
    return *instance;
}

SettingsManager::SettingsManager()
{
    runLaunchSteps();
}

// Keeps only a pointer, so the given store must outlive this object. The launch steps write to it
// straight away.
SettingsManager::SettingsManager(fnd::UserDefaults& store)
    : m_store(&store)
{
    runLaunchSteps();
}

// Asks for the standard store on each call instead of keeping a reference, so the settings follow
// whichever store is standard at that moment.
fnd::UserDefaults& SettingsManager::store() const
{
    return m_store ? *m_store : fnd::UserDefaults::standard();
}

// Hyphenation starts on for a new installation unless the store already says otherwise; antialiasing starts
// off once for every installation, upgraded ones included.
void SettingsManager::runLaunchSteps()
{
    fnd::UserDefaults& s = store();
    // Presence of the key is what counts, not its value: storing false is enough to keep this
    // block from running again.
    if (s.objectForKey(SettingsKey::FirstLaunch).isNull()) {
        s.setBool(false, SettingsKey::FirstLaunch);
        fnd::Value hyphenation = s.objectForKey(SettingsKey::HyphenationEnabled);
        // Only a bool or a number counts as an earlier choice; a value of another type is replaced
        // by true.
        if (!hyphenation.isBool() && !hyphenation.isNumber()) {
            s.setBool(true, SettingsKey::HyphenationEnabled);
            s.setBool(false, SettingsKey::AntialiasingEnabled);
        }
    }
    // Runs for new stores too. An empty store ends with hyphenation on, antialiasing off and both
    // markers set. A store that already had hyphenation off keeps it, but antialiasing is still
    // turned off this once; a later choice of the user then stays.
    if (!s.boolForKey(SettingsKey::UpdateFrom12)) {
        s.setBool(false, SettingsKey::AntialiasingEnabled);
        s.setBool(true, SettingsKey::UpdateFrom12);
    }
}

std::string SettingsManager::fontName() const
{
    return store().stringForKey(SettingsKey::FontName).value_or(kDefaultFontName);
}

void SettingsManager::setFontName(const std::string& name)
{
    store().setObject(name, SettingsKey::FontName);
}

double SettingsManager::fontSize() const
{
    // The object is fetched first to tell a missing size, which gives 16.0, from a stored 0, which
    // is returned as it is.
    fnd::Value v = store().objectForKey(SettingsKey::FontSize);
    return v.isNull() ? kDefaultFontSize : store().floatForKey(SettingsKey::FontSize);
}

void SettingsManager::setFontSize(double size)
{
    // Narrowing to float loses digits: 16.1 is stored as about 16.1000004, so compare sizes with a
    // tolerance.
    store().setFloat(static_cast<float>(size), SettingsKey::FontSize);
}

// Replaces a missing colour, or data that does not unarchive, with the fallback. The first
// backgroundColor() on a fresh store therefore returns white and also stores it, which is why the
// colour getters are not const.
fnd::ColorComponents SettingsManager::storedColor(const char* key, const fnd::ColorComponents& fallback)
{
    if (auto color = fnd::unarchiveColor(store().objectForKey(key))) return *color;
    store().setObject(fnd::Value::data(fnd::archivedDataWithColor(fallback)), key);
    return fallback;
}

fnd::ColorComponents SettingsManager::backgroundColor()
{
    return storedColor(SettingsKey::BackgroundColor, kWhite);
}

void SettingsManager::setBackgroundColor(const fnd::ColorComponents& color)
{
    store().setObject(fnd::Value::data(fnd::archivedDataWithColor(color)), SettingsKey::BackgroundColor);
}

fnd::ColorComponents SettingsManager::textColor()
{
    return storedColor(SettingsKey::TextColor, kBlack);
}

void SettingsManager::setTextColor(const fnd::ColorComponents& color)
{
    store().setObject(fnd::Value::data(fnd::archivedDataWithColor(color)), SettingsKey::TextColor);
}

int SettingsManager::aligmentType() const
{
    return static_cast<int>(store().integerForKey(SettingsKey::TextAlignment));
}

// The number is stored as given, with no range check.
void SettingsManager::setAligmentType(int type)
{
    store().setInteger(type, SettingsKey::TextAlignment);
}

bool SettingsManager::hyphenationIsEnabled() const
{
    return store().boolForKey(SettingsKey::HyphenationEnabled);
}

void SettingsManager::setHyphenationIsEnabled(bool enabled)
{
    store().setBool(enabled, SettingsKey::HyphenationEnabled);
}

bool SettingsManager::doubleTapIsEnable() const
{
    return store().boolForKey(SettingsKey::DoubleTapEnabled);
}

void SettingsManager::setDoubleTapIsEnable(bool enabled)
{
    store().setBool(enabled, SettingsKey::DoubleTapEnabled);
}

// Reads the antialiasing key, so the launch steps decide this setting's starting value.
bool SettingsManager::blurIsEnable() const
{
    return store().boolForKey(SettingsKey::AntialiasingEnabled);
}

void SettingsManager::setBlurIsEnable(bool enabled)
{
    store().setBool(enabled, SettingsKey::AntialiasingEnabled);
}

bool SettingsManager::singlePageLandscape() const
{
    return store().boolForKey(SettingsKey::SinglePageLandscape);
}

void SettingsManager::setSinglePageLandscape(bool enabled)
{
    store().setBool(enabled, SettingsKey::SinglePageLandscape);
}

long SettingsManager::symbolOffset() const
{
    return static_cast<long>(store().integerForKey(SettingsKey::SymbolOffset));
}

void SettingsManager::setSymbolOffset(long offset)
{
    store().setInteger(offset, SettingsKey::SymbolOffset);
}

// No id removes the key, whereas an empty string is stored like any other id. popupBook reads the
// same key and does not clear it.
void SettingsManager::rememberBook(const std::optional<std::string>& bookId)
{
    if (bookId)
        store().setObject(*bookId, SettingsKey::RememberBook);
    else
        store().removeObject(SettingsKey::RememberBook);
}

std::optional<std::string> SettingsManager::popupBook() const
{
    return store().stringForKey(SettingsKey::RememberBook);
}

// Static, so EMSettingsManager can build its file path without creating a SettingsManager and
// running the launch steps.
std::string SettingsManager::cacheFolder()
{
    return fnd::AppHome::cachesPath();
}

} // namespace lumentra
