/*
 * Looks an English title up in a small table and answers its Russian form when the main bundle's
 * language is "ru", otherwise the title itself.
 */
#include "ui/core/SystemText.h"

#include "foundation/Bundle.h"

namespace lumentra::ui {

namespace {

struct Word {
    std::string_view english;
    std::string_view russian;
};

constexpr Word kWords[] = {
    { "Done", "Готово" },
    { "Cancel", "Отменить" },
    { "Edit", "Изменить" },
    { "Save", "Сохранить" },
    { "Search", "Поиск" },
    { "Back", "Назад" },
    { "Delete", "Удалить" },
    { "Send", "Отправить" },
    { "New Message", "Новое сообщение" },
};

} // namespace

std::string systemText(std::string_view english)
{
    if (fnd::Bundle::main().language() == "ru") {
        for (const Word& word : kWords) {
            // Only an exact match counts: "Done" gives "Готово", while "done" falls through and
            // comes back unchanged.
            if (word.english == english) return std::string(word.russian);
        }
    }
    return std::string(english);
}

} // namespace lumentra::ui
