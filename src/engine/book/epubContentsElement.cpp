/*
 * Converts contents entries to and from plain-value records, and compares, copies and prints them.
 * The round trip is lossy: dictionary() writes the file name whole, while the constructor keeps
 * only its last component, and neither carries the anchors or the shared-file flag.
 */
#include "engine/book/epubContentsElement.h"

#include <typeinfo>

#include "foundation/Text.h"

namespace lumentra {

namespace {

std::optional<std::string> optionalText(const fnd::Value& dictionary, const char* key)
{
    const fnd::Value* v = dictionary.find(key);
    // A value of another type counts as missing, so an odd record yields an entry without that
    // text.
    if (!v || !v->isString()) return std::nullopt;
    return v->asString();
}

// The platform writes a missing object as "(null)" in a formatted text.
const char* orNull(const std::optional<std::string>& text)
{
    return text ? text->c_str() : "(null)";
}

int32_t intValue(const fnd::Value& dictionary, const char* key)
{
    return static_cast<int32_t>(dictionary.get(key).asInt());
}

} // namespace

epubContentsElement::epubContentsElement(const fnd::Value& dictionary)
    : m_index(intValue(dictionary, "index"))
    , m_readOrder(intValue(dictionary, "readOrder"))
    , m_number(optionalText(dictionary, "number"))
    , m_level(intValue(dictionary, "level"))
    , m_title(optionalText(dictionary, "title"))
{
    // "/books/a/ch1.html" is kept as "ch1.html"; a caller that needs the full path must set it
    // again with setFileName.
    if (auto file = optionalText(dictionary, "filename")) m_fileName = fnd::lastPathComponent(*file);
}

std::shared_ptr<epubContentsElement> epubContentsElement::element()
{
    return std::make_shared<epubContentsElement>();
}

std::shared_ptr<epubContentsElement> epubContentsElement::elementWithDictionary(const fnd::Value& dictionary)
{
    return std::make_shared<epubContentsElement>(dictionary);
}

fnd::Value epubContentsElement::dictionary() const
{
    fnd::Value d = fnd::Value::dictionary();
    if (m_fileName) d.set("filename", *m_fileName);
    d.set("index", fnd::Value::integer(m_index, fnd::NumberType::SInt32));
    d.set("readOrder", fnd::Value::integer(m_readOrder, fnd::NumberType::SInt32));
    if (m_number) d.set("number", *m_number);
    d.set("level", fnd::Value::integer(m_level, fnd::NumberType::SInt32));
    if (m_title) d.set("title", *m_title);
    return d;
}

bool epubContentsElement::isEqual(const epubContentsElement& other) const
{
    // The class has virtual methods, so typeid sees the dynamic type of `other`; the receiver's
    // own type is not tested.
    return typeid(other) == typeid(epubContentsElement) && other.m_index == m_index;
}

std::shared_ptr<epubContentsElement> epubContentsElement::copy() const
{
    // A subclass has to override this, because make_shared names the base class here and would
    // slice off the added fields.
    return std::make_shared<epubContentsElement>(*this);
}

std::string epubContentsElement::description() const
{
    return fnd::format(
        "ContentsElem:index:%d, readOrder:%d, number:%s, level:%d, title:%s, fileName:%s, startAnchor:%s, "
        "finishAnchor:%s",
        m_index, m_readOrder, orNull(m_number), m_level, orNull(m_title), orNull(m_fileName), orNull(m_startAnchor),
        orNull(m_finishAnchor));
}

} // namespace lumentra
