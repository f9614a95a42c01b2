/*
 * Maps XML to nested dictionaries in two passes. While the parser runs, Mapper grows a tree of
 * Nodes, with m_current as the innermost open element and m_stack as the way back out. Once
 * parsing has succeeded, Node::toValue turns the finished tree into fnd::Value from the leaves up.
 * Structural clashes leave through raise as an exception, whereas malformed XML merely yields
 * nothing.
 */
#include "share/services/flickr/QFXMLMapper.h"

#include <memory>
#include <variant>
#include <vector>

#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParser.h"
#include "foundation/xml/XMLParserDelegate.h"

namespace lumentra {

namespace {

// The dictionaries are built as a tree of their own and become values at the end: a value is copied when stored,
// and the open elements must stay the ones that later children and text go into.
struct Node;
using NodeList = std::vector<std::shared_ptr<Node>>;
using Slot = std::variant<std::string, std::shared_ptr<Node>, NodeList>;

// Entries keep the order in which they arrived. A slot's type tells what it came from: a string is
// an attribute or text, a Node a single child, a NodeList several.
struct Node {
    std::vector<std::pair<std::string, Slot>> entries;

    // The pointer leads into the vector, so it is valid only until the next entry is added.
    Slot* find(const std::string& key)
    {
        for (auto& [name, slot] : entries)
            if (name == key) return &slot;
        return nullptr;
    }
    // Recurses once per nesting level; an element without attributes, text or children becomes an
    // empty dictionary.
    fnd::Value toValue() const
    {
        fnd::Value dictionary = fnd::Value::dictionary();
        for (const auto& [name, slot] : entries) {
            if (const auto* text = std::get_if<std::string>(&slot)) {
                dictionary.set(name, *text);
            } else if (const auto* node = std::get_if<std::shared_ptr<Node>>(&slot)) {
                dictionary.set(name, (*node)->toValue());
            } else {
                fnd::Value array = fnd::Value::array();
                for (const auto& item : std::get<NodeList>(slot)) array.append(item->toValue());
                dictionary.set(name, std::move(array));
            }
        }
        return dictionary;
    }
};

[[noreturn]] void raise(const char* reason)
{
    throw fnd::Exception(QFXMLMapperException, reason);
}

class Mapper final : public fnd::XMLParserDelegate {
public:
    Mapper()
        : m_result(std::make_shared<Node>())
        , m_current(m_result.get())
    {
    }
    const Node& result() const { return *m_result; }

    void didStartElement(fnd::XMLParser&, const std::string& name, const std::string&, const std::string&,
        const fnd::XMLAttributes& attributes) override
    {
        auto element = std::make_shared<Node>();
        for (const auto& [key, value] : attributes) {
            // A repeated key overwrites the earlier value, which keeps names unique within a node
            // as find expects.
            if (Slot* existing = element->find(key))
                *existing = value;
            else
                element->entries.emplace_back(key, value);
        }
        // The second child of a name turns the single node into a list, and later ones are
        // appended: three "tag" children go from Node to a list of two, then of three. A string in
        // the slot is an attribute or text, which cannot become a child.
        if (Slot* existing = m_current->find(name)) {
            if (auto* list = std::get_if<NodeList>(existing))
                list->push_back(element);
            else if (auto* single = std::get_if<std::shared_ptr<Node>>(existing))
                *existing = NodeList { *single, element };
            else
                raise("Faulty XML structure");
        } else if (m_lastStarted.size() > name.size() && m_lastStarted.starts_with(name)
            && m_lastStarted.ends_with('s')) {
            // When the first "group" opens inside "groups", m_lastStarted is still "groups". The
            // lone child therefore starts as a list of one, and readers find an array whether
            // there is one group or many.
            m_current->entries.emplace_back(name, NodeList { element });
        } else {
            m_current->entries.emplace_back(name, element);
        }
        // The element is already stored in its parent, whose shared pointer keeps it alive while
        // m_current points to it. A growing NodeList moves only the pointers, not the nodes.
        m_stack.push_back(m_current);
        m_current = element.get();
        m_lastStarted = name;
    }

    // Text may come in several pieces, also around child elements; all of them are joined under
    // one key, white space included.
    void foundCharacters(fnd::XMLParser&, std::string_view characters) override
    {
        if (Slot* existing = m_current->find(QFXMLMapperTextKey)) {
            auto* text = std::get_if<std::string>(existing);
            if (!text) raise("Faulty XML structure");
            text->append(characters);
        } else {
            m_current->entries.emplace_back(QFXMLMapperTextKey, std::string(characters));
        }
    }

    void didEndElement(fnd::XMLParser&, const std::string&, const std::string&, const std::string&) override
    {
        // Each start pushes one entry, so after the root's end m_current is m_result again.
        if (m_stack.empty()) raise("Unbalanced XML element tag closing");
        m_current = m_stack.back();
        m_stack.pop_back();
    }

private:
    // Not an element itself: it is the holder in which the root is stored under its name.
    std::shared_ptr<Node> m_result;
    Node* m_current; // the innermost open element, held by its parent
    std::vector<Node*> m_stack;
    std::string m_lastStarted;
};

} // namespace

std::optional<fnd::Value> QFXMLMapper::dictionaryMappedFromXMLData(const fnd::Data& data)
{
    fnd::XMLParser parser(std::string(data.begin(), data.end()));
    Mapper mapper;
    parser.setDelegate(&mapper);
    // The partly built tree is dropped with the mapper.
    if (!parser.parse()) return std::nullopt;
    return mapper.result().toValue();
}

std::string textContent(const fnd::Value& element)
{
    // Accepts any value: one that is not a dictionary, such as a null one, gives an empty text.
    const fnd::Value* text = element.isDictionary() ? element.find(QFXMLMapperTextKey) : nullptr;
    return text && text->isString() ? text->asString() : std::string();
}

} // namespace lumentra
