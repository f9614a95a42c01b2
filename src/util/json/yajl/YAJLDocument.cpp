/*
 * Turns the parser's events into a value tree. The document registers itself as its parser's
 * delegate, so a call to parse comes back as start, key, value and end events on the same object.
 * The top-level container is filled in place, nested ones wait on a stack, and a closed one joins
 * its parent by the same path as a scalar.
 */
#include "util/json/yajl/YAJLDocument.h"

namespace lumentra {

YAJLDocument::YAJLDocument(unsigned parserOptions)
    : m_parser(parserOptions)
{
    m_parser.setDelegate(this);
}

YAJLDocument::YAJLDocument(const fnd::Data& data, unsigned parserOptions, std::optional<fnd::Error>* error)
    : YAJLDocument(parserOptions)
{
    parse(data, error);
}

YAJLParserStatus YAJLDocument::parse(const void* bytes, size_t length, std::optional<fnd::Error>* error)
{
    m_parserStatus = m_parser.parse(bytes, length);
    if (error) *error = m_parser.parserError();
    return m_parserStatus;
}

fnd::Value& YAJLDocument::current()
{
    if (!m_containers.empty()) return m_containers.back();
    return m_buildingRoot ? m_root : m_dropped;
}

void YAJLDocument::startContainer(fnd::Value container)
{
    if (m_open++ > 0) {
        m_containers.push_back(std::move(container));
        return;
    }
    // m_root stops being null with the first top-level container, so a later one is built in
    // m_dropped and leaves the root alone.
    m_buildingRoot = m_root.isNull();
    (m_buildingRoot ? m_root : m_dropped) = std::move(container);
}

void YAJLDocument::parserDidStartDictionary(YAJLParser&)
{
    startContainer(fnd::Value::dictionary());
}

// Arrays grow as elements come; room made up front for many would cost more than it saves with most arrays
// short.
void YAJLDocument::parserDidStartArray(YAJLParser&)
{
    startContainer(fnd::Value::array());
}

void YAJLDocument::endContainer()
{
    if (m_open == 0) return;
    --m_open;
    if (m_containers.empty()) return;
    fnd::Value finished = std::move(m_containers.back());
    // The pop must come before the add, so that current() is the parent and not the slot just
    // emptied.
    m_containers.pop_back();
    parserDidAdd(m_parser, std::move(finished));
}

void YAJLDocument::parserDidEndDictionary(YAJLParser&)
{
    endContainer();
}
void YAJLDocument::parserDidEndArray(YAJLParser&)
{
    endContainer();
}

void YAJLDocument::parserDidMapKey(YAJLParser&, std::string key)
{
    m_keys.push_back(std::move(key));
}

void YAJLDocument::parserDidAdd(YAJLParser&, fnd::Value value)
{
    if (m_open == 0) return;
    fnd::Value& container = current();
    if (container.isArray()) {
        container.append(std::move(value));
    } else if (!m_keys.empty()) {
        // A repeated key replaces the earlier value.
        container.mutableDictionary().insert_or_assign(std::move(m_keys.back()), std::move(value));
        // Keys nest like containers: in {"a":{"b":1}} the 1 takes b off, and the inner dictionary
        // then finds a on top when it closes.
        m_keys.pop_back();
    }
}

} // namespace lumentra
