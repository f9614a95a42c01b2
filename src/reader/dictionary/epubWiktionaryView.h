#pragma once
// The dictionary screen's view: a message with a spinning indicator while the lookup runs (and the message
// alone when it fails or finds nothing), then a scrolling container with the entry's picture, a note on where
// the entry comes from and the entry's address (blue, cut in the middle when long; a tap opens it). Laid out
// from the controller's text height at the view's width. Main thread only.
#include <memory>

#include "ui/core/View.h"

namespace lumentra {

namespace ui {
class ActivityIndicatorView;
class ImageView;
class Label;
class ScrollView;
} // namespace ui
class epubWiktionaryController;

class epubWiktionaryView : public ui::View {
public:
    // `parent` owns the view.
    epubWiktionaryView(const gfx::Rect& frame, epubWiktionaryController& parent);

    ui::Label& message() const { return *m_message; }
    ui::ActivityIndicatorView& activityIndicator() const { return *m_activityIndicator; }
    ui::ScrollView& container() const { return *m_container; }
    ui::ImageView& textView() const { return *m_textView; }
    ui::Label& disclaimer() const { return *m_disclaimer; }
    ui::Label& wikiURL() const { return *m_wikiURL; }

    void layoutSubviews() override;

private:
    epubWiktionaryController& m_parent;
    std::shared_ptr<ui::Label> m_message;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityIndicator;
    std::shared_ptr<ui::ScrollView> m_container;
    std::shared_ptr<ui::ImageView> m_textView;
    std::shared_ptr<ui::Label> m_disclaimer;
    std::shared_ptr<ui::Label> m_wikiURL;
};

} // namespace lumentra
