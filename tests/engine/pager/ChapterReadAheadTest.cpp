// The loader's reader: files parsed ahead on a thread of its own, handed to whoever takes them, in the order
// asked for, with the parse's failure raised to the taker and only the newest requests kept.
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/chapter/epubXMLParser.h"
#include "engine/pager/ChapterReadAhead.h"

namespace lumentra {
namespace {

// A parse that records the paths it is given, can be held at its start and fails for "broken".
class FakeParse {
public:
    ChapterReadAhead::Parse function()
    {
        return [this](const std::string& path) -> std::shared_ptr<epubXMLParser> {
            std::unique_lock lock(m_mutex);
            m_started.push_back(path);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held; });
            ++m_finished;
            m_changed.notify_all();
            if (path == "broken") throw std::runtime_error("broken file");
            return nullptr;
        };
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    void waitUntilStarted(size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started.size() >= count; });
    }
    void waitUntilFinished(size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_finished >= count; });
    }
    std::vector<std::string> started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    size_t m_finished = 0;
    std::vector<std::string> m_started;
};

// The parse of a.xhtml held under way, with b.xhtml asked for after it.
void holdAWithBAfterIt(FakeParse& parse, ChapterReadAhead& reader)
{
    parse.hold();
    ASSERT_TRUE(reader.readAhead("a.xhtml"));
    parse.waitUntilStarted(1);
    ASSERT_TRUE(reader.readAhead("b.xhtml"));
}

TEST(ChapterReadAhead, FilesAskedForAreParsedOnceInTurnAndOnlyThoseAreHandedOut)
{
    FakeParse parse;
    ChapterReadAhead reader(parse.function());
    ASSERT_TRUE(reader.readAhead("a.xhtml"));
    ASSERT_TRUE(reader.readAhead("b.xhtml"));
    ASSERT_TRUE(reader.readAhead("a.xhtml"));
    EXPECT_FALSE(reader.take("c.xhtml").has_value());
    EXPECT_TRUE(reader.take("a.xhtml").has_value());
    EXPECT_TRUE(reader.take("b.xhtml").has_value());
    // Taken once: the next taker parses for itself.
    EXPECT_FALSE(reader.take("a.xhtml").has_value());
    EXPECT_EQ(parse.started(), (std::vector<std::string> { "a.xhtml", "b.xhtml" }));
}

TEST(ChapterReadAhead, AFailedParseIsRaisedToItsTakerAndTheNextFileIsStillParsed)
{
    FakeParse parse;
    ChapterReadAhead reader(parse.function());
    ASSERT_TRUE(reader.readAhead("broken"));
    ASSERT_TRUE(reader.readAhead("b.xhtml"));
    EXPECT_THROW(reader.take("broken"), std::runtime_error);
    EXPECT_TRUE(reader.take("b.xhtml").has_value());
}

TEST(ChapterReadAhead, TakingWaitsForTheParseUnderWayAndTheOldestRequestGivesWay)
{
    FakeParse parse;
    ChapterReadAhead reader(parse.function());
    ASSERT_NO_FATAL_FAILURE(holdAWithBAfterIt(parse, reader));
    // A third file: the parse of the first, under way, is no one's any more.
    ASSERT_TRUE(reader.readAhead("c.xhtml"));
    EXPECT_FALSE(reader.take("a.xhtml").has_value());
    parse.release();
    // b and c may not have begun yet: the taker waits for each.
    EXPECT_TRUE(reader.take("b.xhtml").has_value());
    EXPECT_TRUE(reader.take("c.xhtml").has_value());
    EXPECT_EQ(parse.started(), (std::vector<std::string> { "a.xhtml", "b.xhtml", "c.xhtml" }));
}

// A taker waiting for a parse that gives way to newer requests before it began is not left waiting: it parses for
// itself, as does a second taker of one file (a parse is handed to one taker only).
TEST(ChapterReadAhead, ATakerWhoseRequestGivesWayParsesForItself)
{
    FakeParse parse;
    ChapterReadAhead reader(parse.function());
    ASSERT_NO_FATAL_FAILURE(holdAWithBAfterIt(parse, reader));
    std::optional<std::shared_ptr<epubXMLParser>> taken;
    std::thread taker([&] { taken = reader.take("b.xhtml"); });
    ASSERT_TRUE(reader.readAhead("c.xhtml"));
    ASSERT_TRUE(reader.readAhead("d.xhtml"));
    taker.join();
    EXPECT_FALSE(taken.has_value());
    parse.release();
    std::optional<std::shared_ptr<epubXMLParser>> first, second;
    std::thread other([&] { first = reader.take("d.xhtml"); });
    second = reader.take("d.xhtml");
    other.join();
    EXPECT_NE(first.has_value(), second.has_value());
}

TEST(ChapterReadAhead, ItsOwnerGoesWithoutWaitingForAParseUnderWay)
{
    FakeParse parse;
    {
        ChapterReadAhead reader(parse.function());
        parse.hold();
        ASSERT_TRUE(reader.readAhead("a.xhtml"));
        ASSERT_TRUE(reader.readAhead("b.xhtml"));
        parse.waitUntilStarted(1);
    }
    parse.release();
    parse.waitUntilFinished(1);
    // What was asked for after the parse under way is never parsed.
    EXPECT_EQ(parse.started(), std::vector<std::string> { "a.xhtml" });
}

} // namespace
} // namespace lumentra
