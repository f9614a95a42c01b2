#pragma once
// Maps a list through a member function or any callable: a new list of what each element answers, in
// order. An answer that is a null pointer is refused with NSInvalidArgumentException, as a list cannot
// hold nothing.
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "foundation/Exception.h"

namespace lumentra {

template <typename Element, typename Selector>
auto arrayByPerformingSelector(const std::vector<Element>& array, Selector selector)
    -> std::vector<std::decay_t<std::invoke_result_t<Selector&, const Element&>>>
{
    using Answer = std::decay_t<std::invoke_result_t<Selector&, const Element&>>;
    std::vector<Answer> answers;
    answers.reserve(array.size());
    for (const Element& element : array) {
        Answer answer = std::invoke(selector, element);
        // Pointers, shared pointers and optionals can answer nothing; numbers and flags always answer.
        if constexpr (std::is_constructible_v<bool, const Answer&> && !std::is_arithmetic_v<Answer>) {
            if (!answer) throw fnd::Exception(fnd::NSInvalidArgumentException, "attempt to insert nil object");
        }
        answers.push_back(std::move(answer));
    }
    return answers;
}

} // namespace lumentra
