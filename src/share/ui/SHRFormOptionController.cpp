/*
 * Runs the option picker on its own copy of the row's settings, whose dictionary is the state the
 * methods share: "itemsList" holds the options and "curIndexes" the choice as row numbers. Loading
 * the view shows the list or starts a request to the provider; the answer is written into the
 * dictionary and the table reloads from it. Taps rewrite "curIndexes", and the cells draw their
 * check marks from it. The client receives option texts, not indexes, or nullopt on cancel.
 */
#include "share/ui/SHRFormOptionController.h"

#include <algorithm>
#include <charconv>

#include "share/core/ShareText.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRFormController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"
#include "ui/presentation/AlertView.h"

namespace lumentra {

namespace {
// The reverse of chosenIndexes(): {2, 0} becomes "2,0" in that order, and no choice becomes "-1",
// which chosenIndexes() reads back as an empty list.
std::string joined(const std::vector<long>& indexes)
{
    std::string text;
    for (long index : indexes) text += (text.empty() ? "" : ",") + std::to_string(index);
    return text.empty() ? "-1" : text;
}
} // namespace

SHRFormOptionController::SHRFormOptionController(SHRFormFieldSettings settings, SHRFormOptionControllerClient* client)
    : ui::TableViewController(ui::TableViewStyle::Plain)
    , m_settings(std::move(settings))
    , m_client(client)
{
    // The title, the flags and the choice are all kept in this dictionary, so a row that came
    // without one gets an empty one first.
    if (!m_settings.optionPickerInfo.isDictionary()) m_settings.optionPickerInfo = fnd::Value::dictionary();
    setTitle(m_settings.optionPickerInfo.get("title").asString());
    navigationItem().setLeftBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Cancel, [this](ui::BarButtonItem&) { cancel(); }));
}

SHRFormOptionController::~SHRFormOptionController() = default;

bool SHRFormOptionController::flag(const char* key) const
{
    return m_settings.optionPickerInfo.get(key).asBool();
}

std::vector<std::string> SHRFormOptionController::options() const
{
    std::vector<std::string> texts;
    for (const fnd::Value& option : m_settings.optionPickerInfo.get("itemsList").asArray())
        texts.push_back(option.asString());
    return texts;
}

std::string SHRFormOptionController::curIndexes() const
{
    // A missing choice, or one that is not a string, counts as none.
    const fnd::Value indexes = m_settings.optionPickerInfo.get("curIndexes");
    return indexes.isString() ? indexes.asString() : "-1";
}

void SHRFormOptionController::setCurIndexes(const std::string& indexes)
{
    m_settings.optionPickerInfo.set("curIndexes", fnd::Value(indexes));
}

std::vector<long> SHRFormOptionController::chosenIndexes() const
{
    std::vector<long> indexes;
    const std::string text = curIndexes();
    size_t from = 0;
    while (from <= text.size()) {
        // Without a further comma find() gives npos, the largest size_t, so min() picks the end of
        // the text. "0,2" yields {0, 2}; "-1" parses but fails the sign test and yields nothing.
        size_t to = std::min(text.find(',', from), text.size());
        long index = -1;
        auto [end, error] = std::from_chars(text.data() + from, text.data() + to, index);
        if (error == std::errc() && end == text.data() + to && index >= 0) indexes.push_back(index);
        from = to + 1;
    }
    return indexes;
}

void SHRFormOptionController::viewDidLoad()
{
    ui::TableViewController::viewDidLoad();
    updateFromOptions();
}

void SHRFormOptionController::updateFromOptions()
{
    // A set m_provider means a request is under way and m_didLoad that one was answered; neither
    // may start another.
    if (flag("static") || m_provider || m_didLoad) {
        SHRActivityIndicator::currentIndicator().hide();
    } else if (auto provider = m_settings.optionProvider.lock()) {
        // Shown before the request, so that an answer given within the call hides it afterwards.
        SHRActivityIndicator::currentIndicator().displayActivity(SHRLocalizedText("Loading..."));
        // The settings hold the provider only weakly; this reference keeps it alive until it
        // answers or the picker is cancelled. It must be stored before the call, since an
        // immediate answer clears it.
        m_provider = std::move(provider);
        m_provider->optionControllerEnumerateOptions(*this);
    }
    if (isViewLoaded()) tableView().reloadData();
}

void SHRFormOptionController::optionsEnumerated(std::vector<std::string> options)
{
    // Set before updateFromOptions() runs below: with m_provider cleared and this still false,
    // that call would ask the provider again.
    m_didLoad = true;
    m_provider.reset();
    fnd::Array list;
    for (std::string& option : options) list.emplace_back(std::move(option));
    // Counted now because the list is moved away on the next line.
    const size_t count = list.size();
    m_settings.optionPickerInfo.set("itemsList", fnd::Value::array(std::move(list)));
    // One index beyond the new list clears the whole choice: with three options, "1,5" becomes
    // "-1", not "1".
    for (long index : chosenIndexes())
        if (size_t(index) >= count) {
            setCurIndexes("-1");
            break;
        }
    updateFromOptions();
    if (flag("allowMultiple"))
        navigationItem().setRightBarButtonItem(
            std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Done, [this](ui::BarButtonItem&) { done(); }));
}

void SHRFormOptionController::optionsEnumerationFailedWithError(const fnd::Error&)
{
    // m_didLoad stays false, as no list came. The client hears nothing yet: the alert's button
    // leads to cancel(), which tells it.
    m_provider.reset();
    SHRActivityIndicator::currentIndicator().hide();
    auto self = std::static_pointer_cast<SHRFormOptionController>(shared_from_this());
    ui::AlertView::create(SHRLocalizedText("No Options"),
        SHRLocalizedText("Could not find any") + " " + m_settings.optionPickerInfo.get("title").asString(),
        std::weak_ptr<ui::AlertViewDelegate>(self), SHRLocalizedText("Cancel"), {})
        ->show();
}

void SHRFormOptionController::cancel()
{
    SHRActivityIndicator::currentIndicator().hide();
    // Moving the pointer out first leaves the member empty during the call, while the local one
    // keeps the provider alive until it returns.
    if (auto provider = std::move(m_provider)) provider->optionControllerCancelEnumerateOptions(*this);
    m_provider.reset();
    if (m_client) m_client->optionControllerPickedOption(*this, std::nullopt);
}

void SHRFormOptionController::done()
{
    // With options A, B and C, a choice of "2,0" is handed over as "C,A", and no choice as "-1",
    // distinct from the nullopt of a cancel.
    if (m_client) m_client->optionControllerPickedOption(*this, m_settings.optionPickerValueForIndexes(curIndexes()));
}

int SHRFormOptionController::tableViewNumberOfRowsInSection(ui::TableView&, int)
{
    return int(m_settings.optionPickerInfo.get("itemsList").count());
}

std::shared_ptr<ui::TableViewCell> SHRFormOptionController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, ui::IndexPath indexPath)
{
    auto cell = table.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    const std::vector<std::string> texts = options();
    cell->textLabel().setText(size_t(indexPath.row) < texts.size() ? texts[size_t(indexPath.row)] : "");
    const std::vector<long> chosen = chosenIndexes();
    const bool checked = std::find(chosen.begin(), chosen.end(), long(indexPath.row)) != chosen.end();
    // Set in both cases, because a reused cell still carries the mark of the row it showed before.
    cell->setAccessoryType(checked ? ui::TableViewCellAccessoryType::Checkmark : ui::TableViewCellAccessoryType::None);
    return cell;
}

void SHRFormOptionController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath indexPath)
{
    const std::vector<std::string> texts = options();
    if (indexPath.row < 0 || size_t(indexPath.row) >= texts.size()) return;
    if (!flag("allowMultiple")) {
        // Stored before the client is called, so that settings() already tells the new choice.
        setCurIndexes(std::to_string(indexPath.row));
        if (m_client) m_client->optionControllerPickedOption(*this, texts[size_t(indexPath.row)]);
        return;
    }
    // A tap toggles its row and new picks go last: from "0,2", tapping row 0 leaves "2", while
    // tapping row 1 gives "0,2,1". The texts handed over follow that order.
    std::vector<long> chosen = chosenIndexes();
    if (auto found = std::find(chosen.begin(), chosen.end(), long(indexPath.row)); found != chosen.end())
        chosen.erase(found);
    else
        chosen.push_back(indexPath.row);
    setCurIndexes(joined(chosen));
    table.deselectRowAtIndexPath(indexPath, false);
    // Only this row's check mark changes.
    table.reloadRowsAtIndexPaths({ indexPath }, ui::TableViewRowAnimation::None);
}

} // namespace lumentra
