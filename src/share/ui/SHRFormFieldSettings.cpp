/*
 * Builds the settings of a form row and turns a comma-separated index list into the matching
 * option texts.
 */
#include "share/ui/SHRFormFieldSettings.h"

#include <charconv>

namespace lumentra {

SHRFormFieldSettings SHRFormFieldSettings::label(
    std::string label, std::string key, int32_t type, std::optional<std::string> start, fnd::Value optionPickerInfo)
{
    SHRFormFieldSettings settings;
    settings.labelText = std::move(label);
    settings.key = std::move(key);
    settings.type = type;
    settings.start = std::move(start);
    settings.optionPickerInfo = std::move(optionPickerInfo);
    return settings;
}

std::string SHRFormFieldSettings::optionPickerValueForIndexes(const std::string& indexes) const
{
    if (indexes == "-1") return "-1";
    const fnd::Value* items = optionPickerInfo.find("itemsList");
    const fnd::Array empty;
    const fnd::Array& options = items ? items->asArray() : empty;
    std::string value;
    size_t from = 0;
    // With options A, B and C, "0,2" gives "A,C". The bound is inclusive, so an empty list takes
    // one pass that parses nothing; stepping one past the end then stops the loop.
    while (from <= indexes.size()) {
        size_t to = indexes.find(',', from);
        if (to == std::string::npos) to = indexes.size();
        long index = -1;
        auto [end, error] = std::from_chars(indexes.data() + from, indexes.data() + to, index);
        // A piece counts only when the whole of it is a number within the options: with three
        // options, "1x" and "7" are both passed over.
        if (error == std::errc() && end == indexes.data() + to && index >= 0 && size_t(index) < options.size()) {
            if (!value.empty()) value += ",";
            value += options[size_t(index)].asString();
        }
        from = to + 1;
    }
    return value.empty() ? "-1" : value;
}

} // namespace lumentra
