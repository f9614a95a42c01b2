#pragma once
// How the share sheet fits an item to the service chosen for it, by the service's class name: the type the
// service shares it as (only an item of no type yet takes it) and the text it carries there. Main thread.
#include <string>

#include "share/core/SHRItem.h"

namespace lumentra {

// The tweet of a passage: the text, cut to 122 UTF-16 units and "..." when longer than 125 (one unit fewer
// rather than half of a surrogate pair), then a blank and the signature "\n via lumentra"; never more than 140
// units, as the service counts them.
std::string QVSHRTweetText(const std::string& text);

// Changes `item` in place for the sharer of that class; a class without a treatment leaves it as it is.
void QVSHRTreatItem(const std::string& sharerClassName, SHRItem& item);

} // namespace lumentra
