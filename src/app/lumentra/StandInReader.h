#pragma once
// The reading screen's side of the reading surface until that screen exists: it keeps the book's marks as the
// reading screen does (a new or removed mark goes to the notes manager, the pages of its chapter learn their
// marks again, and the library button saves the marks) and writes every other request to the log.
#include "renderer/delegate/EMBookViewDelegate.h"

namespace lumentra {
class CommonBookCache;
}

namespace lumentra::app {

class BookStage;

class StandInReader : public EMBookViewDelegate {
public:
    explicit StandInReader(CommonBookCache& cache);

    // The stage whose pager and surface the marks refresh; not owned.
    void setStage(BookStage* stage) { m_stage = stage; }
    // Stores the pager's position in the book and the marks in the book folder, as closing the book does.
    void saveBookState();

    void footnoteTappedInPage(EMEAGLPageView& page, const gfx::Rect& rect, const std::string& linksTo) override;
    void fontButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void libraryButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void searchButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void contentsButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void brightnessButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void addMark(const std::shared_ptr<epubMark>& mark) override;
    void removeMark(const std::shared_ptr<epubMark>& mark) override;
    void customizeNote(const std::shared_ptr<epubLocalNote>& note, txt::Range range, const gfx::Rect& topRect,
        const gfx::Rect& bottomRect) override;
    void searchDictionaryForText(
        const std::u16string& text, const gfx::Rect& topRect, const gfx::Rect& bottomRect) override;
    void translateString(const std::u16string& text) override;

private:
    // The pages of the mark's chapter take their marks from the notes manager again.
    void reloadMarks(const epubMark& mark);

    CommonBookCache& m_cache;
    BookStage* m_stage = nullptr;
};

} // namespace lumentra::app
