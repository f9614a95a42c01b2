#pragma once
// What the search tests share: a small book with a known number of hits, a gate that holds the layout, and waits
// for a pager's layout.
#include <string>

#include "renderer/support/RendererTestSupport.h"
#include "support/LoaderGate.h"
#include "support/TestSupport.h"

namespace lumentra::test {

// The book "Кот" is found in 250 times, case mixed ("кот", "Кот", "КОТ" in turn), one a paragraph: 120 times
// in chapter "Первая" (its own file), then 80 in "Вторая" and 50 in "Третья", two entries that share one file
// from the anchors "two" and "three". Zipped into `folder`; answers the path.
std::string writeCatBook(const std::string& folder);
inline constexpr int kCatsInChapter[3] = { 120, 80, 50 };
inline constexpr const char16_t* kCat = u"кот";

// A book of `chapters` chapters of `paragraphs` paragraphs, each with one "кот": long enough that its layout
// is still under way when a test looks right after opening it.
std::string writeLongBook(const std::string& folder, int chapters, int paragraphs);

// Turns the main loop until the pager has laid out the whole book.
bool waitForLayout(const epubPager& pager);

} // namespace lumentra::test
