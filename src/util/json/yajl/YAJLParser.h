#pragma once
// An event parser over the yajl C parser. Successive `parse` calls continue the same text; the library's handle
// is made on the first call and freed with the parser.
//
// yajl 2 has no "insufficient data" answer, so the status is ours: OK once a top-level value is complete,
// InsufficientData before that (an empty text, a container still open, a top-level number still open).
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>

#include "foundation/Error.h"
#include "util/json/yajl/YAJLParserDelegate.h"
#include "util/json/yajl/YAJLTypes.h"

namespace lumentra {

class YAJLParser {
public:
    YAJLParser()
        : YAJLParser(YAJLParserOptionsNone)
    {
    }
    explicit YAJLParser(unsigned parserOptions);
    ~YAJLParser();
    YAJLParser(const YAJLParser&) = delete;
    YAJLParser& operator=(const YAJLParser&) = delete;

    // Feeds the bytes to the library. An exception thrown by the delegate stops the parse and is rethrown here.
    YAJLParserStatus parse(const void* bytes, size_t length);
    YAJLParserStatus parse(const fnd::Data& data) { return parse(data.data(), data.size()); }

    const std::optional<fnd::Error>& parserError() const { return m_parserError; }
    void setParserError(std::optional<fnd::Error> error) { m_parserError = std::move(error); }
    // Not owned.
    YAJLParserDelegate* delegate() const { return m_delegate; }
    void setDelegate(YAJLParserDelegate* delegate) { m_delegate = delegate; }
    unsigned parserOptions() const { return m_parserOptions; }

private:
    struct Callbacks;
    struct HandleDeleter {
        void operator()(void* handle) const;
    };

    bool addNumber(const char* text, size_t length);
    bool addString(const unsigned char* bytes, size_t length, bool isKey);
    bool add(fnd::Value value);
    bool startContainer(bool dictionary);
    bool endContainer(bool dictionary);
    bool fail(long code, std::string description, const std::string* valueText = nullptr);
    template <typename F> bool guarded(F&& body);

    unsigned m_parserOptions;
    YAJLParserDelegate* m_delegate = nullptr;
    std::optional<fnd::Error> m_parserError;
    std::unique_ptr<void, HandleDeleter> m_handle;
    size_t m_depth = 0;
    bool m_complete = false;
    std::exception_ptr m_pendingException;
};

} // namespace lumentra
