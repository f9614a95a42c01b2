#pragma once
// One row of a share form: its label, the key of its value, its kind and its start value; a choice row also
// carries what its option picker needs ("title", "itemsList", "curIndexes", "allowMultiple", "static") and the
// provider that lists the options when they are not given.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

class SHRFormOptionControllerOptionProvider;

enum SHRFormFieldType : int32_t {
    SHRFormFieldTypeText = 0,
    // A user name: no capitals or corrections added.
    SHRFormFieldTypeTextNoCorrect = 1,
    // Shown as bullets.
    SHRFormFieldTypePassword = 2,
    // An on/off switch whose value is "1" or "0".
    SHRFormFieldTypeCheckbox = 3,
    // A choice that opens the option picker.
    SHRFormFieldTypeOptionPicker = 4,
};

class SHRFormFieldSettings {
public:
    static SHRFormFieldSettings label(std::string label, std::string key, int32_t type,
        std::optional<std::string> start, fnd::Value optionPickerInfo = fnd::Value());

    // "-1" for none; otherwise the option texts at the listed indexes, in the listed order, joined by ",".
    std::string optionPickerValueForIndexes(const std::string& indexes) const;

    std::string labelText;
    std::string key;
    int32_t type = SHRFormFieldTypeText;
    std::optional<std::string> start;
    // A dictionary for choice rows; null otherwise.
    fnd::Value optionPickerInfo;
    // The object that lists the options of a choice row that is not static; not kept alive.
    std::weak_ptr<SHRFormOptionControllerOptionProvider> optionProvider;
};

} // namespace lumentra
