// Flickr's replies come from outside: the XML mapper answers a dictionary, nothing, or its one named exception,
// and a token reply's query splits into pairs or nothing; neither crashes. Every mapped element is a dictionary
// whose children are dictionaries or arrays of them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "share/services/flickr/QFFlickrHelpers.h"
#include "share/services/flickr/QFXMLMapper.h"

using namespace lumentra;

namespace {

void checkElement(const fnd::Value& element, int depth)
{
    if (!element.isDictionary() || depth > 10000) std::abort();
    for (const auto& [key, value] : element.asDictionary()) {
        if (value.isString()) continue;
        if (value.isArray()) {
            if (value.count() == 0) std::abort();
            for (const fnd::Value& item : value.asArray()) checkElement(item, depth + 1);
        } else {
            checkElement(value, depth + 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        if (auto mapped = QFXMLMapper::dictionaryMappedFromXMLData(fnd::Data(data, data + size))) {
            if (mapped->count() > 1) std::abort();
            checkElement(*mapped, 0);
        }
    } catch (const fnd::Exception& exception) {
        if (exception.name() != QFXMLMapperException) std::abort();
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto pairs = queryParameterDictionary(text)) {
        if (pairs->empty()) std::abort();
        for (const auto& [key, value] : *pairs)
            if (key.find_first_of("&=") != std::string::npos || value.find_first_of("&=") != std::string::npos)
                std::abort();
    }
    return 0;
}
