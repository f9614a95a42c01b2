#pragma once
// What delegates answered for entity names that neither XML nor XHTML defines, shared by every reader in the
// process. Answers are kept per kind of delegate (its dynamic type), so that a book read by one kind of reader
// never decides what another kind reads. Thread-safe; the number of answers kept is bounded, past which
// delegates are simply asked again.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>

namespace lumentra {

class QVXMLEntityCache {
public:
    static QVXMLEntityCache& shared();

    std::optional<std::string> answer(std::type_index delegateKind, const std::string& name) const;
    void remember(std::type_index delegateKind, const std::string& name, const std::string& text);

    static constexpr size_t capacity = 4096;

private:
    QVXMLEntityCache() = default;

    mutable std::mutex m_lock;
    std::map<std::pair<std::type_index, std::string>, std::string> m_answers;
};

} // namespace lumentra
