/*
 * Builds EPUB books in memory as a table of entry names and contents, then zips them into a given
 * folder for the search tests. Both book writers fill their chapters from one paragraph generator
 * and pass it a running counter, so paragraph numbers and letter case carry on from chapter to
 * chapter. A separate wait turns the main loop until a pager has finished its layout or failed.
 */
#include "SearchTestSupport.h"

#include "engine/epub/EpubTestSupport.h"
#include "engine/pager/epubPager.h"
#include "foundation/Text.h"

namespace lumentra::test {

namespace {

// Advances the caller's `serial` once a paragraph, so the next call goes on where this one
// stopped. The form follows `serial % 3`: paragraph 120 gets "кот", 121 "Кот" and 122 "КОТ".
std::string cats(int count, int& serial)
{
    static const char* const kForms[] = { "кот", "Кот", "КОТ" };
    std::string out;
    for (int k = 0; k < count; ++k, ++serial)
        out += fnd::format("<p>Здесь %s номер %d сидит на окне.</p>\n", kForms[serial % 3], serial);
    return out;
}

} // namespace

std::string writeCatBook(const std::string& folder)
{
    int serial = 0;
    // The three calls share `serial`, so their order fixes the numbering: 0–119 here, then 120–199
    // and 200–249.
    const std::string one = "<h2>Первая</h2>\n" + cats(kCatsInChapter[0], serial);
    // The heading's id must match the fragment in toc.ncx, since this chapter and the next share
    // one file and only the anchors tell them apart.
    const std::string two = "<h2 id=\"two\">Вторая</h2>\n" + cats(kCatsInChapter[1], serial);
    const std::string three = "<h2 id=\"three\">Третья</h2>\n" + cats(kCatsInChapter[2], serial);
    const BookFiles files {
        { "mimetype", "application/epub+zip" },
        { "META-INF/container.xml",
            containerWith(
                "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n") },
        { "OEBPS/content.opf",
            opfWith("<dc:title>Коты</dc:title>\n<dc:creator opf:role=\"aut\">Ann Author</dc:creator>\n"
                    "<dc:language>ru</dc:language>\n",
                "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                "<item id=\"c1\" href=\"one.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
                "<item id=\"c2\" href=\"shared.xhtml\" media-type=\"application/xhtml+xml\"/>\n") },
        { "OEBPS/toc.ncx",
            ncxWith("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>Первая</text></navLabel>"
                    "<content src=\"one.xhtml\"/></navPoint>\n"
                    "<navPoint id=\"n2\" playOrder=\"2\"><navLabel><text>Вторая</text></navLabel>"
                    "<content src=\"shared.xhtml#two\"/></navPoint>\n"
                    "<navPoint id=\"n3\" playOrder=\"3\"><navLabel><text>Третья</text></navLabel>"
                    "<content src=\"shared.xhtml#three\"/></navPoint>\n") },
        { "OEBPS/one.xhtml", xhtmlWith(one) },
        { "OEBPS/shared.xhtml", xhtmlWith(two + three) },
    };
    const std::string path = folder + "/cats.epub";
    zipBook(path, files);
    return path;
}

std::string writeLongBook(const std::string& folder, int chapters, int paragraphs)
{
    int serial = 0;
    std::string manifest = "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n";
    std::string navMap;
    BookFiles files {
        { "mimetype", "application/epub+zip" },
        { "META-INF/container.xml",
            containerWith(
                "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n") },
    };
    // Each pass adds one chapter to the manifest, the table of contents and the files under the
    // same name. With 60 paragraphs a chapter, chapter 2 starts at number 60.
    for (int c = 1; c <= chapters; ++c) {
        const std::string name = fnd::format("c%d.xhtml", c);
        manifest
            += fnd::format("<item id=\"c%d\" href=\"%s\" media-type=\"application/xhtml+xml\"/>\n", c, name.c_str());
        navMap += fnd::format("<navPoint id=\"n%d\" playOrder=\"%d\"><navLabel><text>Глава %d</text></navLabel>"
                              "<content src=\"%s\"/></navPoint>\n",
            c, c, c, name.c_str());
        files["OEBPS/" + name] = xhtmlWith(fnd::format("<h2>Глава %d</h2>\n", c) + cats(paragraphs, serial));
    }
    // Written after the loop because both documents list all the chapters.
    files["OEBPS/content.opf"] = opfWith("<dc:title>Длинная</dc:title>\n<dc:language>ru</dc:language>\n", manifest);
    files["OEBPS/toc.ncx"] = ncxWith(navMap);
    const std::string path = folder + "/long.epub";
    zipBook(path, files);
    return path;
}

bool waitForLayout(const epubPager& pager)
{
    // A critical error ends the wait early instead of using up the limit of 120; the second check
    // then turns that case, like a time-out, into false.
    return pumpUntil([&] { return pager.loadingComplete() || !pager.criticalError().empty(); }, 120)
        && pager.loadingComplete();
}

} // namespace lumentra::test
