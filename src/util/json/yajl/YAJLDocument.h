#pragma once
// Builds the value tree from a YAJLParser's events: objects become mutable dictionaries, arrays mutable arrays.
// The root is the first container opened; values outside any container (a top-level scalar) are dropped. After
// an error the containers built so far are kept.
#include <optional>
#include <string>
#include <vector>

#include "util/json/yajl/YAJLParser.h"

namespace lumentra {

class YAJLDocument final : private YAJLParserDelegate {
public:
    YAJLDocument()
        : YAJLDocument(YAJLParserOptionsNone)
    {
    }
    explicit YAJLDocument(unsigned parserOptions);
    // Parses `data` at once, as `parse` does.
    YAJLDocument(const fnd::Data& data, unsigned parserOptions, std::optional<fnd::Error>* error);
    YAJLDocument(const YAJLDocument&) = delete;
    YAJLDocument& operator=(const YAJLDocument&) = delete;

    // Feeds the next chunk of the text; stores and answers the status. `error`, when given, always receives the
    // parser's error (nothing when there is none).
    YAJLParserStatus parse(const void* bytes, size_t length, std::optional<fnd::Error>* error);
    YAJLParserStatus parse(const fnd::Data& data, std::optional<fnd::Error>* error)
    {
        return parse(data.data(), data.size(), error);
    }

    // The first container opened, or the null value when none was.
    const fnd::Value& root() const { return m_root; }
    YAJLParserStatus parserStatus() const { return m_parserStatus; }

private:
    void parserDidStartDictionary(YAJLParser&) override;
    void parserDidEndDictionary(YAJLParser&) override;
    void parserDidStartArray(YAJLParser&) override;
    void parserDidEndArray(YAJLParser&) override;
    void parserDidMapKey(YAJLParser&, std::string key) override;
    void parserDidAdd(YAJLParser&, fnd::Value value) override;
    void startContainer(fnd::Value container);
    void endContainer();
    // The innermost open container.
    fnd::Value& current();

    YAJLParser m_parser;
    // Built in place, so that it holds every container closed so far.
    fnd::Value m_root;
    // A top-level container after the root: built, then dropped.
    fnd::Value m_dropped;
    bool m_buildingRoot = false;
    size_t m_open = 0; // open containers, the top-level one included
    std::vector<fnd::Value> m_containers; // open containers inside the top-level one; each joins its parent closed
    std::vector<std::string> m_keys; // pending keys; the last is the current key
    YAJLParserStatus m_parserStatus = ParserStatusNone;
};

} // namespace lumentra
