#pragma once
// What a YAJLParser reports while it reads, in document order.
#include <string>

#include "foundation/Value.h"

namespace lumentra {

class YAJLParser;

class YAJLParserDelegate {
public:
    virtual ~YAJLParserDelegate() = default;
    virtual void parserDidStartDictionary(YAJLParser& parser) = 0;
    virtual void parserDidEndDictionary(YAJLParser& parser) = 0;
    virtual void parserDidStartArray(YAJLParser& parser) = 0;
    virtual void parserDidEndArray(YAJLParser& parser) = 0;
    virtual void parserDidMapKey(YAJLParser& parser, std::string key) = 0;
    virtual void parserDidAdd(YAJLParser& parser, fnd::Value value) = 0;
};

} // namespace lumentra
