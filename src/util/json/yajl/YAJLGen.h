#pragma once
// Writes values as JSON text through the yajl generator.
//
// `object` writes one value with everything inside it and raises "YAJLGenInvalidObjectException" (an
// fnd::Exception) for a value it cannot write; the single events go straight to the library, whose answers
// are not looked at.
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Value.h"
#include "util/json/yajl/YAJLTypes.h"

namespace lumentra {

class YAJLGen {
public:
    YAJLGen()
        : YAJLGen(YAJLGenOptionsNone, "")
    {
    }
    // `indentString` is used when GenBeautify is set; one holding anything but white space is refused by the
    // library, which then keeps its own indent.
    YAJLGen(unsigned genOptions, std::string_view indentString);
    ~YAJLGen();
    YAJLGen(const YAJLGen&) = delete;
    YAJLGen& operator=(const YAJLGen&) = delete;

    void object(const fnd::Value& value);

    void null();
    void boolean(bool value);
    // A number value as its own decimal text.
    void number(const fnd::Value& number);
    void string(std::string_view text);
    void startDictionary();
    void endDictionary();
    void startArray();
    void endArray();

    // Empties the output and readies the generator for a new document.
    void clear();
    // The text written so far.
    std::string buffer() const;

    unsigned genOptions() const { return m_genOptions; }

private:
    struct HandleDeleter {
        void operator()(void* handle) const;
    };
    void writeContainer(const fnd::Value& value, unsigned depth);
    void write(const fnd::Value& value, unsigned depth);
    void unsupported(const fnd::Value& value);

    unsigned m_genOptions;
    std::string m_indentString; // the library keeps a pointer to it
    std::unique_ptr<void, HandleDeleter> m_handle;
};

} // namespace lumentra
