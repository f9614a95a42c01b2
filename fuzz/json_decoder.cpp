// Server replies read with the strict decoder, under every option mask (the first byte). What decodes is the same
// mutable or not, is written back by the serializer (plain and ASCII-only) and decodes to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "util/json/jsoncodec/JCSerializer.h"
#include "util/json/jsoncodec/JSONDecoder.h"

using namespace lumentra;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    JSONDecoder decoder(data[0] & JCParseFlagValidFlags);
    const char* text = reinterpret_cast<const char*>(data + 1);
    std::optional<fnd::Error> error;
    std::optional<fnd::Value> value = decoder.objectWithUTF8String(text, size - 1, &error);
    std::optional<fnd::Value> mutableValue = decoder.mutableObjectWithUTF8String(text, size - 1);
    if (value.has_value() == error.has_value() || value.has_value() != mutableValue.has_value()) std::abort();
    if (!value) return 0;
    if (*value != *mutableValue) std::abort();

    for (unsigned options : { 0u, unsigned(JCWriteFlagAsciiOnly | JCWriteFlagIndent) }) {
        std::optional<fnd::Value> written
            = JCSerializer::serializeObject(*value, options, JCOutputAsData, {}, nullptr, nullptr, nullptr);
        if (!written) std::abort();
        JSONDecoder strict;
        std::optional<fnd::Value> reread = strict.objectWithData(written->asData());
        if (!reread || *reread != *value) std::abort();
    }
    return 0;
}
