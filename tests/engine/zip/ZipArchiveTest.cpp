/*
 * Builds zip archives with Python's zipfile, Info-ZIP's zip or ZipArchive itself, unpacks them
 * through ZipArchive and compares the resulting folder with a known tree or with what unzip makes
 * of the same archive. Most extractions go through one helper that opens, unpacks and closes in a
 * single call, while a delegate records the messages and overwrite questions raised on the way.
 * The fixture keeps archives and target folder in separate temporary directories, so a file
 * written beside the target shows up. Loops that reuse the target put it back into a known state
 * at the start of a round. The tests need python3, zip and unzip on the machine.
 */
#include "engine/zip/ZipArchive.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "support/TestSupport.h"

namespace lumentra {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::shellQuote;
using test::TempDir;
using test::writeFile;

// Every item below `folder`: files map to their bytes, folders to "<dir>".
std::map<std::string, std::string> tree(const std::string& folder)
{
    // The map is sorted by path, so two trees compare equal whatever order the file system lists
    // them in.
    std::map<std::string, std::string> items;
    // A missing folder counts as an empty tree, since the iterator below would throw on it. Checks
    // that nothing was written therefore hold whether or not the target was ever created.
    if (!fs::exists(folder)) return items;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        // Paths are taken relative to the root, so that trees under different temporary folders
        // can be compared.
        std::string rel = fs::relative(e.path(), folder).string();
        // is_directory follows symbolic links, so a link to a folder is listed as "<dir>", but the
        // iterator does not descend into it by default.
        items[rel] = e.is_directory() ? "<dir>" : readFile(e.path().string());
    }
    return items;
}

// Runs a Python program with the system's interpreter; `zip` in it is the path of the archive to make.
void python(const std::string& archive, const std::string& program)
{
    TempDir scripts;
    std::string script = scripts.file("make.py");
    // The two lines put in front give each program its imports and the archive path. They also
    // hide Python's builtin zip() from these programs.
    writeFile(script, "import zipfile, zlib, os, sys\nzip = sys.argv[1]\n" + program);
    std::string out;
    // A failed assertion leaves this helper only, not the test that called it: the test is marked
    // as failed but goes on without a proper archive. Python's traceback reaches the message
    // through 2>&1.
    ASSERT_EQ(test::run("/usr/bin/python3 " + shellQuote(script) + " " + shellQuote(archive) + " 2>&1", &out), 0)
        << out;
}

// Opens, unpacks and closes with a ZipArchive of its own, so no state passes from one call to the
// next. The result is true only if all three steps succeed.
bool extract(const std::string& archive, const std::string& folder,
    ZipArchive::Overwrite overwrite = ZipArchive::Overwrite::Always, const ZipLimits& limits = {},
    std::shared_ptr<ZipArchiveDelegate> delegate = nullptr)
{
    ZipArchive zip;
    // Limits and delegate are set before opening, so they are already in place for whatever the
    // opening step checks or reports.
    zip.setLimits(limits);
    zip.setDelegate(std::move(delegate));
    if (!zip.UnzipOpenFile(archive)) return false;
    bool ok = zip.UnzipFileTo(folder, overwrite);
    // The close call stands first, so it runs even when unpacking failed; with the operands
    // swapped, && would skip it.
    return zip.UnzipCloseFile() && ok;
}

// Keeps what the archive reports and asks, and gives one fixed answer to each overwrite question.
// Tests hold it by shared_ptr, so the records can be read after the ZipArchive inside extract() is
// gone.
class RecordingDelegate : public ZipArchiveDelegate {
public:
    explicit RecordingDelegate(bool allow)
        : m_allow(allow)
    {
    }
    void ErrorMessage(const std::string& message) override { messages.push_back(message); }
    bool OverWriteOperation(const std::string& path) override
    {
        asked.push_back(path);
        return m_allow;
    }
    std::vector<std::string> messages;
    std::vector<std::string> asked;

private:
    bool m_allow;
};

// Gives each test two fresh temporary folders. target() only names a path: the folder does not
// exist until a test or an extraction creates it.
class ZipArchiveTest : public ::testing::Test {
protected:
    // Many tests here make extraction fail on purpose, so logging is turned off before each one.
    // The level is not put back afterwards.
    void SetUp() override { fnd::setLogLevel(fnd::LogLevel::Off); }
    // The archive to make, and a sandbox whose only child should ever be the target folder.
    std::string archive() const { return m_work.file("test.zip"); }
    std::string target() const { return m_sandbox.file("target"); }
    // Lists direct children only, in no particular order, so it suits comparison with a list of
    // one name. An entry that climbs one level out of the target lands here as a second name.
    std::vector<std::string> sandboxItems() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_sandbox.path())) names.push_back(e.path().filename().string());
        return names;
    }
    // Archives and source files live here, apart from the sandbox, so that they don't appear in
    // sandboxItems().
    TempDir m_work;
    TempDir m_sandbox;
};

// Unzip's output is the reference, so no expected tree is written down. The two makers cover
// archives from different writers.
TEST_F(ZipArchiveTest, ExtractsTheSameTreeAsInfoZipUnzip)
{
    struct Maker {
        const char* label;
        std::function<void(const std::string&, const std::string&)> make;
    };
    const Maker makers[] = {
        { "Info-ZIP zip, an EPUB laid out with a stored mimetype and nested folders",
            [](const std::string& src, const std::string& zip) {
                fs::create_directories(src + "/META-INF");
                fs::create_directories(src + "/OEBPS/text/deeper");
                // A folder without files reaches the archive only as a directory entry of its own,
                // so it shows whether such entries are acted upon.
                fs::create_directories(src + "/OEBPS/empty");
                writeFile(src + "/mimetype", "application/epub+zip");
                writeFile(src + "/META-INF/container.xml", "<container/>");
                writeFile(src + "/OEBPS/text/ch1.xhtml", std::string(20000, 'x') + "end");
                writeFile(src + "/OEBPS/text/deeper/empty.txt", "");
                std::string cd = "cd " + shellQuote(src) + " && ";
                // Two runs are needed: the first stores mimetype uncompressed (-0) as the first
                // entry, the second appends the rest deflated. The cd before them keeps the entry
                // names relative to the source folder, and -X leaves out extra file attributes.
                ASSERT_EQ(test::run(cd + "zip -qX0 " + shellQuote(zip) + " mimetype && zip -qrX " + shellQuote(zip)
                              + " META-INF OEBPS"),
                    0);
            } },
        { "Python zipfile, directory entries, stored and deflated entries, UTF-8 names",
            [](const std::string&, const std::string& zip) {
                // Only 'a/' has a directory entry. The folders a/b and a/b/c are merely implied by
                // the path of deep.txt, so the extractor has to make them itself.
                python(zip, R"(
with zipfile.ZipFile(zip, 'w') as z:
    z.writestr('a/', '')
    z.writestr('a/b/c/deep.txt', 'deep' * 1000, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('a/stored.bin', bytes(range(256)), compress_type=zipfile.ZIP_STORED)
    z.writestr('Глава 1.xhtml', '<p>текст</p>', compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('top.txt', '')
)");
            } },
    };
    for (const Maker& maker : makers) {
        SCOPED_TRACE(maker.label);
        TempDir src, ours, theirs;
        // The distance from the start of the array is the row's index, giving 0.zip and 1.zip.
        // This works only because maker is a reference into the array; a copy would have an
        // unrelated address.
        std::string zip = m_work.file(std::to_string(&maker - makers) + ".zip");
        maker.make(src.path(), zip);
        ASSERT_TRUE(extract(zip, ours.path()));
        ASSERT_EQ(test::run("unzip -qo " + shellQuote(zip) + " -d " + shellQuote(theirs.path())), 0);
        auto expected = tree(theirs.path());
        // Two empty trees would compare equal, so the reference must hold something for the next
        // check to mean anything.
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(tree(ours.path()), expected);
    }
}

TEST_F(ZipArchiveTest, RealBooksExtractAsUnzipDoes)
{
    LUMENTRA_REQUIRE_CORPUS();
    std::vector<std::string> books;
    for (const auto& e : fs::directory_iterator(test::corpusDir() + "/epub"))
        if (e.path().extension() == ".epub") books.push_back(e.path().string());
    // With no books found, the loop would pass without having compared anything.
    ASSERT_FALSE(books.empty());
    for (const std::string& book : books) {
        SCOPED_TRACE(book);
        TempDir ours, theirs;
        ASSERT_TRUE(extract(book, ours.path()));
        ASSERT_EQ(test::run("unzip -qo " + shellQuote(book) + " -d " + shellQuote(theirs.path())), 0);
        EXPECT_EQ(tree(ours.path()), tree(theirs.path()));
    }
}

// The shipped sample book is rebuilt by tools/make-sample-book.sh; it must hold exactly its sources, with the
// mimetype entry first and stored, as readers of the container expect.
TEST_F(ZipArchiveTest, TheSampleBookHoldsItsSources)
{
    std::string book = test::sourceDir() + "/resources/books/sample.epub";
    ASSERT_TRUE(extract(book, target()));
    // The comparison works both ways: a source file missing from the book fails it, and so does an
    // entry that has no source.
    EXPECT_EQ(tree(target()), tree(test::sourceDir() + "/resources/books/sample"));
    std::string out;
    ASSERT_EQ(test::run("/usr/bin/python3 -c "
                      + shellQuote("import sys, zipfile\n"
                                   "first = zipfile.ZipFile(sys.argv[1]).infolist()[0]\n"
                                   "print(first.filename, first.compress_type, len(first.extra))")
                      + " " + shellQuote(book),
                  &out),
        0);
    // The three values are the first entry's name, its compression method, where 0 means stored,
    // and the length of its extra field.
    EXPECT_EQ(out, "mimetype 0 0\n");
}

// The raw string hands Python two backslashes, which its literal turns into one, so the stored
// name is OEBPS\text\ch1.html. A backslash at the end marks a folder just as a slash does.
TEST_F(ZipArchiveTest, BackslashNamesBecomeFolders)
{
    python(archive(), R"(
with zipfile.ZipFile(zip, 'w') as z:
    z.writestr('OEBPS\\text\\ch1.html', '<html/>')
    z.writestr('OEBPS\\images\\', '')
)");
    ASSERT_TRUE(extract(archive(), target()));
    std::map<std::string, std::string> expected = {
        { "OEBPS", "<dir>" },
        { "OEBPS/text", "<dir>" },
        { "OEBPS/text/ch1.html", "<html/>" },
        { "OEBPS/images", "<dir>" },
    };
    EXPECT_EQ(tree(target()), expected);
}

TEST_F(ZipArchiveTest, AnArchiveWithoutEntriesFailsAndWritesNothing)
{
    // Closing at once leaves a valid archive that holds only its end record.
    python(archive(), "zipfile.ZipFile(zip, 'w').close()\n");
    std::string out;
    // Establishes that unzip also reports failure on such an archive, so the refusal below agrees
    // with it.
    EXPECT_NE(
        test::run("unzip -qo " + shellQuote(archive()) + " -d " + shellQuote(m_work.file("u")) + " 2>&1", &out), 0);
    EXPECT_FALSE(extract(archive(), target()));
    EXPECT_TRUE(tree(target()).empty());
}

TEST_F(ZipArchiveTest, NamesThatLeaveTheTargetFailBeforeAnythingIsWritten)
{
    // Python literals of the names.
    const char* names[] = { "'../evil.txt'", "'a/../../evil.txt'", "'/tmp/lumentra-evil.txt'", "'..\\\\evil.txt'" };
    // The good entry comes first in each archive. If names were checked one by one while writing,
    // good.txt would already be on disk when the bad name is met, and the empty-tree check below
    // would fail.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        fs::remove(archive());
        python(archive(),
            std::string("with zipfile.ZipFile(zip, 'w') as z:\n    z.writestr('good.txt', 'ok')\n")
                + "    z.writestr(zipfile.ZipInfo(" + name + "), 'evil')\n");
        // Created up front so that the sandbox holds exactly "target", whether or not a refused
        // extraction gets as far as making the folder.
        fs::create_directories(target());
        auto delegate = std::make_shared<RecordingDelegate>(true);
        EXPECT_FALSE(extract(archive(), target(), ZipArchive::Overwrite::Always, {}, delegate));
        EXPECT_EQ(sandboxItems(), std::vector<std::string> { "target" });
        EXPECT_TRUE(tree(target()).empty());
        EXPECT_FALSE(fs::exists("/tmp/lumentra-evil.txt"));
        // Comparing the whole list also requires that the refusal is reported once, with no
        // further messages.
        EXPECT_EQ(delegate->messages, std::vector<std::string> { "Unsafe entry name" });
    }
}

// Entries are inflated and written piece by piece: sizes on either side of a piece's bound, packed and stored,
// come out whole and in order.
TEST_F(ZipArchiveTest, EntriesOfAnySizeComeOutWholeAcrossTheWritePieces)
{
    // The sizes surround 4096 and 65536 and go on to several pieces, such as 131075 = 2 * 65536 +
    // 3. For size 4097 the data is 2048 random bytes, 256 times the 8 bytes of 'chapter ' and one
    // 'x' to fill up. The fixed seed makes each run produce the same bytes, and the expected files
    // are written next to the archive.
    python(archive(), R"(
import random
rng = random.Random(7)
expected = zip + '.expected'
os.makedirs(expected)
with zipfile.ZipFile(zip, 'w') as z:
    for size in (0, 1, 4095, 4096, 4097, 65535, 65536, 65537, 131075, 300001):
        for method, name in ((zipfile.ZIP_DEFLATED, 'packed'), (zipfile.ZIP_STORED, 'stored')):
            # Half random, half repeated text: the packed entries inflate in uneven runs.
            data = bytes(rng.getrandbits(8) for _ in range(size // 2)) + b'chapter ' * ((size - size // 2) // 8)
            data += b'x' * (size - len(data))
            entry = '%s-%d.bin' % (name, size)
            z.writestr(zipfile.ZipInfo(entry), data, compress_type=method)
            open(os.path.join(expected, entry), 'wb').write(data)
)");
    ASSERT_TRUE(extract(archive(), target()));
    const std::map<std::string, std::string> got = tree(target());
    // Ten sizes, each packed and stored, make 20 files.
    ASSERT_EQ(got.size(), 20u);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both maps, with hundreds of
    // kilobytes of binary data, on a mismatch.
    EXPECT_TRUE(got == tree(archive() + ".expected"));
}

TEST_F(ZipArchiveTest, ABombStopsAtTheInflatedSizeCap)
{
    python(archive(), R"(
with zipfile.ZipFile(zip, 'w', compression=zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr('small.txt', 'fine')
    with z.open('bomb.bin', 'w') as f:
        block = bytes(1 << 20)
        for i in range(64):
            f.write(block)
)");
    // Confirms the premise: 64 MiB of zeros take less than 1 MiB in the archive, so the archive's
    // own length says little about what comes out.
    EXPECT_LT(fs::file_size(archive()), 1u << 20);
    fs::create_directories(target());
    ZipLimits limits;
    // With 8 MiB allowed, the 64 MiB entry is too much. small.txt comes before it and would fit,
    // yet it must not be written either: the empty tree below shows that the refusal comes before
    // the first file or leaves no trace.
    limits.maxTotalSize = 8u << 20;
    EXPECT_FALSE(extract(archive(), target(), ZipArchive::Overwrite::Always, limits));
    EXPECT_EQ(sandboxItems(), std::vector<std::string> { "target" });
    EXPECT_TRUE(tree(target()).empty());

    // The entries add up to 64 MiB and 4 bytes, which fits into 65 MiB. bomb.bin is far past the
    // packing ratio, but at exactly 64 MiB it is not past the size from which the ratio counts, so
    // only the total decides here.
    limits.maxTotalSize = 65u << 20;
    EXPECT_TRUE(extract(archive(), target(), ZipArchive::Overwrite::Always, limits));
    EXPECT_EQ(fs::file_size(target() + "/bomb.bin"), 64u << 20);
}

TEST_F(ZipArchiveTest, AnEntryInflatingPastItsRatioAndSizeIsRefused)
{
    // 65 MiB of zeros packs into some 65 KiB: past 100 times its size and past 64 MiB. The archive as a whole
    // stays far below the inflated-size cap, which alone would let it through.
    python(archive(), R"(
with zipfile.ZipFile(zip, 'w', compression=zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr('text.xhtml', '<p>fine</p>')
    with z.open('bomb.bin', 'w') as f:
        for i in range(65):
            f.write(bytes(1 << 20))
)");
    auto delegate = std::make_shared<RecordingDelegate>(true);
    EXPECT_FALSE(extract(archive(), target(), ZipArchive::Overwrite::Always, {}, delegate));
    EXPECT_FALSE(fs::exists(target() + "/bomb.bin"));
    // One message is expected, and it has to name the entry at fault.
    ASSERT_EQ(delegate->messages.size(), 1u);
    EXPECT_NE(delegate->messages[0].find("bomb.bin"), std::string::npos) << delegate->messages[0];

    // Both conditions must hold; the check trusts no packed size beyond the archive's own length.
    struct Row {
        const char* label;
        const char* data; // Python bytes for one deflated entry
        // Makes the script overwrite the packed size in the central directory once the archive is
        // finished, while the entry's local header keeps the true one.
        bool lieAboutPackedSize;
        bool extracts;
    };
    const Row rows[] = {
        { "past the size, past the ratio", "bytes(3 << 20)", false, false },
        { "past the size, within the ratio", "os.urandom(3 << 20)", false, true },
        { "within the size, past the ratio", "bytes(1 << 20)", false, true },
        { "packed size claimed as 2 GiB", "bytes(3 << 20)", true, false },
    };
    ZipLimits limits;
    // Lowered to 2 MiB so that small entries reach both sides of the rule: 3 MiB of zeros break
    // size and ratio, 3 MiB of random bytes hardly shrink and keep the ratio, and 1 MiB of zeros
    // stays under the size.
    limits.ratioFreeSize = 2u << 20;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // A file left by an earlier row would otherwise satisfy or spoil the check for entry.bin.
        fs::remove_all(target());
        fs::remove(archive());
        // The packed size occupies four little-endian bytes at offset 20 of a central directory
        // header, which begins with PK\x01\x02. Were the claimed 0x7fffffff believed, 3 MiB would
        // look smaller than its packed form and the ratio would never be exceeded.
        python(archive(),
            std::string(R"(
with zipfile.ZipFile(zip, 'w', compression=zipfile.ZIP_DEFLATED) as z:
    z.writestr('entry.bin', )")
                + row.data + R"()
if )" + (row.lieAboutPackedSize ? "True" : "False")
                + R"(:
    raw = bytearray(open(zip, 'rb').read())
    central = raw.rfind(b'PK\x01\x02')
    raw[central + 20:central + 24] = (0x7fffffff).to_bytes(4, 'little')
    open(zip, 'wb').write(raw)
)");
        EXPECT_EQ(extract(archive(), target(), ZipArchive::Overwrite::Always, limits), row.extracts);
        // A refused entry must leave no partial file behind, and an accepted one must be there.
        EXPECT_EQ(fs::exists(target() + "/entry.bin"), row.extracts);
    }
}

TEST_F(ZipArchiveTest, TooManyEntriesFail)
{
    python(archive(), R"(
with zipfile.ZipFile(zip, 'w') as z:
    for i in range(11):
        z.writestr('f%d.txt' % i, 'x')
)");
    ZipLimits limits;
    // One entry fewer than the archive holds. The tree stays empty, so the surplus is not handled
    // by writing the first ten.
    limits.maxEntries = 10;
    EXPECT_FALSE(extract(archive(), target(), ZipArchive::Overwrite::Always, limits));
    EXPECT_TRUE(tree(target()).empty());
    // The limit is inclusive: exactly as many entries as allowed still extract.
    limits.maxEntries = 11;
    EXPECT_TRUE(extract(archive(), target(), ZipArchive::Overwrite::Always, limits));
    EXPECT_EQ(tree(target()).size(), 11u);
}

TEST_F(ZipArchiveTest, DamagedDataFailsAndRemovesTheDamagedFile)
{
    struct Damage {
        const char* label;
        const char* compression;
        // Null leaves the wording open. Some message must still arrive, but its text is not
        // compared.
        const char* message;
    };
    // The entry's data is "0123456789" * 400; one byte in the middle of the stored data is changed.
    const Damage damages[] = {
        { "stored entry, CRC mismatch", "zipfile.ZIP_STORED", "CRC error" },
        { "deflated entry, corrupt stream", "zipfile.ZIP_DEFLATED", nullptr },
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.label);
        fs::remove_all(target());
        fs::remove(archive());
        // The entry's data starts after its local header: 30 fixed bytes, then the name and the
        // extra field. In the stored case the changed byte is number 2000 of 4000, a '0' (0x30)
        // that becomes 'e' (0x65). The length stays right, so only the checksum can tell.
        python(archive(),
            std::string(R"(
with zipfile.ZipFile(zip, 'w') as z:
    z.writestr('first.txt', 'intact')
    z.writestr('data.txt', '0123456789' * 400, compress_type=)")
                + d.compression + R"()
raw = bytearray(open(zip, 'rb').read())
info = zipfile.ZipFile(zip).getinfo('data.txt')
start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
raw[start + info.compress_size // 2] ^= 0x55
open(zip, 'wb').write(raw)
)");
        auto delegate = std::make_shared<RecordingDelegate>(true);
        EXPECT_FALSE(extract(archive(), target(), ZipArchive::Overwrite::Always, {}, delegate));
        // Damage comes to light only while an entry is being unpacked, so entries before it are
        // already written and stay. That differs from refused names and limits, where the target
        // remains empty.
        EXPECT_EQ(readFile(target() + "/first.txt"), "intact");
        EXPECT_FALSE(fs::exists(target() + "/data.txt"));
        ASSERT_FALSE(delegate->messages.empty());
        if (d.message) {
            // The last message is the one compared, so earlier ones would not disturb the check.
            EXPECT_EQ(delegate->messages.back(), d.message);
        }
    }
}

TEST_F(ZipArchiveTest, OverwritingFollowsTheModeAndTheDelegate)
{
    python(archive(), "with zipfile.ZipFile(zip, 'w') as z:\n    z.writestr('a.txt', 'new')\n");
    struct Case {
        const char* label;
        ZipArchive::Overwrite overwrite;
        // Each row has its own recorder, so the questions counted belong to that row alone. A null
        // one stands for an archive without a delegate.
        std::shared_ptr<RecordingDelegate> delegate;
        std::string expected;
        size_t asked;
    };
    const Case cases[] = {
        { "always, the delegate is not asked", ZipArchive::Overwrite::Always,
            std::make_shared<RecordingDelegate>(false), "new", 0 },
        { "ask, the delegate refuses", ZipArchive::Overwrite::Ask, std::make_shared<RecordingDelegate>(false), "old",
            1 },
        { "ask, the delegate agrees", ZipArchive::Overwrite::Ask, std::make_shared<RecordingDelegate>(true), "new", 1 },
        { "ask, no delegate", ZipArchive::Overwrite::Ask, nullptr, "new", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::create_directories(target());
        // Each round starts from "old" again, because an earlier round may have replaced it.
        writeFile(target() + "/a.txt", "old");
        // A refused overwrite is not an error: the entry is passed over and extraction still
        // reports success.
        EXPECT_TRUE(extract(archive(), target(), c.overwrite, {}, c.delegate));
        EXPECT_EQ(readFile(target() + "/a.txt"), c.expected);
        if (c.delegate) {
            EXPECT_EQ(c.delegate->asked.size(), c.asked);
            if (c.asked) {
                // The delegate is asked about the full path of the existing file, not the entry's
                // name.
                EXPECT_EQ(c.delegate->asked[0], target() + "/a.txt");
            }
        }
    }
}

TEST_F(ZipArchiveTest, HiddenTopLevelEntriesCanBeSkipped)
{
    // Only the first part of the cleaned path counts. './.hidden/x.txt' is skipped because its
    // leading './' falls away, while 'dir/.inner' is kept because its hidden part lies deeper.
    python(archive(), R"(
with zipfile.ZipFile(zip, 'w') as z:
    z.writestr('.Books.plist', 'replaced')
    z.writestr('./.hidden/x.txt', 'x')
    z.writestr('.b folder/book/a.txt', 'x')
    z.writestr('b.epub', 'book')
    z.writestr('dir/.inner', 'kept')
)");
    fs::create_directories(target());
    writeFile(target() + "/.Books.plist", "library");
    // Set up by hand, since extract() has no parameter for hidden entries.
    ZipArchive zip;
    zip.setHiddenEntries(ZipArchive::HiddenEntries::Skip);
    ASSERT_TRUE(zip.UnzipOpenFile(archive()));
    EXPECT_TRUE(zip.UnzipFileTo(target(), ZipArchive::Overwrite::Always));
    // .Books.plist keeps its old content although the mode is Always: a skipped entry neither
    // touches the existing file nor makes the extraction fail.
    std::map<std::string, std::string> expected = {
        { ".Books.plist", "library" },
        { "b.epub", "book" },
        { "dir", "<dir>" },
        { "dir/.inner", "kept" },
    };
    EXPECT_EQ(tree(target()), expected);
}

TEST_F(ZipArchiveTest, FilesCarryTheEntryDate)
{
    python(archive(), R"(
with zipfile.ZipFile(zip, 'w') as z:
    z.writestr(zipfile.ZipInfo('dated.txt', date_time=(2001, 2, 3, 4, 5, 6)), 'x')
)");
    ASSERT_TRUE(extract(archive(), target()));
    std::tm tm {};
    // tm_year counts from 1900 and tm_mon from 0, so 101 and 1 mean February 2001.
    tm.tm_year = 101;
    tm.tm_mon = 1;
    tm.tm_mday = 3;
    tm.tm_hour = 4;
    tm.tm_min = 5;
    // Zip entry times have steps of two seconds, so the even 6 survives storage, while an odd
    // second would not come back.
    tm.tm_sec = 6;
    // Leaves it to mktime to work out daylight saving for that date. The entry's time has no zone
    // and is read as local time, which is also how mktime takes these fields.
    tm.tm_isdst = -1;
    struct stat st { };
    ASSERT_EQ(stat((target() + "/dated.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::mktime(&tm));
}

TEST_F(ZipArchiveTest, LinksInTheTargetNeverCarryWritesOutside)
{
    // Lies beside the target in the sandbox and is reached from the target only through the two
    // links made below.
    std::string outside = m_sandbox.file("outside");
    fs::create_directories(outside);
    writeFile(outside + "/file.txt", "untouched");
    fs::create_directories(target());
    fs::create_directory_symlink(outside, target() + "/linkdir");
    fs::create_symlink(outside + "/file.txt", target() + "/linkfile.txt");

    python(archive(), "with zipfile.ZipFile(zip, 'w') as z:\n    z.writestr('linkfile.txt', 'inside')\n");
    EXPECT_TRUE(extract(archive(), target()));
    // The link itself is replaced by a regular file. Writing through it would have changed
    // outside/file.txt, which the tree comparisons in the loop below would show.
    EXPECT_FALSE(fs::is_symlink(target() + "/linkfile.txt"));
    EXPECT_EQ(readFile(target() + "/linkfile.txt"), "inside");

    // Three ways to pass the linked folder: a file right behind it, a folder to be made there, and
    // a file that needs a new folder first.
    for (const char* entry : { "linkdir/new.txt", "linkdir/newdir/", "linkdir/deeper/new.txt" }) {
        SCOPED_TRACE(entry);
        fs::remove(archive());
        python(archive(), std::string("with zipfile.ZipFile(zip, 'w') as z:\n    z.writestr('") + entry + "', 'x')\n");
        EXPECT_FALSE(extract(archive(), target()));
        // Comparing the whole tree also catches a folder created outside before the extraction
        // failed.
        EXPECT_EQ(tree(outside), (std::map<std::string, std::string> { { "file.txt", "untouched" } }));
    }

    // A link that stays inside the folder may be passed.
    fs::create_directories(target() + "/real");
    fs::create_directory_symlink(target() + "/real", target() + "/alias");
    fs::remove(archive());
    python(archive(), "with zipfile.ZipFile(zip, 'w') as z:\n    z.writestr('alias/in.txt', 'inside')\n");
    EXPECT_TRUE(extract(archive(), target()));
    // Read through the real folder, which proves that the entry went through the link instead of
    // replacing it.
    EXPECT_EQ(readFile(target() + "/real/in.txt"), "inside");
}

TEST_F(ZipArchiveTest, EncryptedEntriesFail)
{
    writeFile(m_work.file("secret.txt"), "secret");
    // Run from within the work folder, so the entry's name is the bare "secret.txt" that the check
    // below looks for.
    ASSERT_EQ(
        test::run("cd " + shellQuote(m_work.path()) + " && zip -q -P pass " + shellQuote(archive()) + " secret.txt"),
        0);
    EXPECT_FALSE(extract(archive(), target()));
    EXPECT_FALSE(fs::exists(target() + "/secret.txt"));
}

TEST_F(ZipArchiveTest, OpeningAndClosingReportTheirOutcome)
{
    ZipArchive zip;
    // Closing when nothing is open counts as success, whereas unpacking without an open archive
    // fails.
    EXPECT_TRUE(zip.UnzipCloseFile());
    EXPECT_FALSE(zip.UnzipFileTo(target(), ZipArchive::Overwrite::Always));
    writeFile(archive(), "this is not a zip archive");
    EXPECT_FALSE(zip.UnzipOpenFile(archive()));
    EXPECT_FALSE(zip.UnzipOpenFile(m_work.file("missing.zip")));
    // Unlike UnzipCloseFile, closing an archive for writing that was never created reports
    // failure.
    EXPECT_FALSE(zip.CloseZipFile2());

    // The earliest date an entry can carry: midnight of 1 January 1980, local time.
    std::time_t earliest = std::chrono::system_clock::to_time_t(ZipArchive::Date1980());
    std::tm local {};
    ASSERT_TRUE(localtime_r(&earliest, &local));
    // tm_year 80 is 1980 and month 0 is January. Comparing vectors shows all six fields at once on
    // a mismatch.
    EXPECT_EQ(
        std::vector<int>({ local.tm_year, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec }),
        std::vector<int>({ 80, 0, 1, 0, 0, 0 }));
}

TEST_F(ZipArchiveTest, WrittenArchivesAreReadByPythonAndUnzip)
{
    writeFile(m_work.file("one.txt"), "first file");
    writeFile(m_work.file("two.bin"), std::string(100000, 'z') + "tail");
    std::string zipPath = m_sandbox.file("made.zip");
    {
        ZipArchive zip;
        ASSERT_TRUE(zip.CreateZipFile2(zipPath));
        EXPECT_TRUE(zip.addFileToZip(m_work.file("one.txt"), "one.txt"));
        EXPECT_TRUE(zip.addFileToZip(m_work.file("two.bin"), "nested/Глава.bin"));
        // A missing source file fails by itself and does not spoil the archive: closing still
        // succeeds, and the listing below has just the two good entries.
        EXPECT_FALSE(zip.addFileToZip(m_work.file("missing"), "missing"));
        // The archive must be closed before others read it, since a zip file's central directory
        // comes after its entries.
        EXPECT_TRUE(zip.CloseZipFile2());
    }
    std::string out;
    ASSERT_EQ(test::run("unzip -tq " + shellQuote(zipPath)), 0);
    TempDir scripts;
    // testzip() reads each entry and returns the name of the first bad one, or None. A failed
    // assert ends the script with a non-zero status, which the run below notices.
    writeFile(scripts.file("check.py"), R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i in z.infolist():
    assert i.compress_type == zipfile.ZIP_DEFLATED, i
    print(i.filename, len(z.read(i)))
)");
    ASSERT_EQ(
        test::run("/usr/bin/python3 " + shellQuote(scripts.file("check.py")) + " " + shellQuote(zipPath), &out), 0);
    // "first file" is 10 bytes long, and 100000 + 4 make 100004. The Cyrillic name comes back
    // intact only if the entry is marked as UTF-8, because Python reads unmarked names as code
    // page 437.
    EXPECT_EQ(out, "one.txt 10\nnested/Глава.bin 100004\n");

    ASSERT_TRUE(extract(zipPath, target()));
    EXPECT_EQ(readFile(target() + "/nested/Глава.bin"), readFile(m_work.file("two.bin")));
}

} // namespace
} // namespace lumentra
