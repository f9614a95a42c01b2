#pragma once
// A presenter that keeps what it is handed, for tests of what reaches the sharing sheet.
#include <memory>
#include <vector>

#include "share/book/BookSharePresenter.h"

namespace lumentra::test {

class RecordingPresenter : public BookSharePresenter {
public:
    void presentElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView) override
    {
        elements.push_back(element);
        views.push_back(&baseView);
    }
    std::vector<std::shared_ptr<BookShareElement>> elements;
    std::vector<ui::View*> views;
};

} // namespace lumentra::test
