// The offline queue across launches: each step runs in a process of its own (share_queue_helper) on one home, as
// the application does from one start to the next, against the loopback peer.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/FileManager.h"
#include "foundation/Text.h"
#include "peers/HttpPeer.h"
#include "support/TestSupport.h"

// POSIX leaves it to the program to declare environ. The last test copies it for the process it
// starts.
extern char** environ;

using namespace lumentra;

namespace {

class SHROfflineQueueAcrossLaunches : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* helper = std::getenv("SHARE_QUEUE_HELPER");
        if (!helper) GTEST_SKIP() << "run by ctest, which names the helper program";
        m_helper = helper;
        m_bodies = m_dir.path() + "/bodies";
        m_reply = m_dir.path() + "/reply";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a peer request can name the file.
        std::ofstream(m_reply) << "held";
    }
    std::string queueFolder() const { return m_home.path() + "/Library/Caches/SHR"; }
    std::vector<std::string> queueContents() const
    {
        return fnd::FileManager::defaultManager().contentsOfDirectoryAtPath(queueFolder());
    }
    // A prefix for a shell command. The session bus is taken out of the environment, and the home
    // is the test's own, so successive helper runs share their state through that folder. The
    // values stand in single quotes and must not contain one.
    std::string environment(const std::string& path) const
    {
        return "env -u DBUS_SESSION_BUS_ADDRESS LUMENTRA_HOME='" + m_home.path()
            + "' LUMENTRA_TESTSERVICE_API_ADDRESS='" + m_peer.url("") + "' LUMENTRA_TESTSERVICE_PATH='" + path + "' ";
    }
    // An empty path means the recording one. Error output is joined to the normal output, so a
    // caller that passes out can print the helper's complaint when the exit code is not 0.
    int helper(const std::string& arguments, const std::string& path = "", std::string* out = nullptr)
    {
        return test::run(
            environment(path.empty() ? "/record?file=" + m_bodies : path) + "'" + m_helper + "' " + arguments + " 2>&1",
            out);
    }
    std::vector<std::string> bodies() const
    {
        std::ifstream in(m_bodies);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Returns once the peer has answered, which lets the last test use a request as a wait.
    std::string peerGet(const std::string& pathAndQuery)
    {
        std::string out;
        test::run("python3 -c \"import urllib.request,sys; print(urllib.request.urlopen(sys.argv[1]).read().decode(), "
                  "end='')\" '"
                + m_peer.url(pathAndQuery) + "'",
            &out);
        return out;
    }

    test::TempDir m_home;
    test::TempDir m_dir;
    test::HttpPeer m_peer;
    std::string m_helper;
    std::string m_bodies;
    std::string m_reply;
};

} // namespace

TEST_F(SHROfflineQueueAcrossLaunches, APictureAndAFileReachThePeerAtTheNextLaunch)
{
    std::string out;
    ASSERT_EQ(helper("login"), 0);
    ASSERT_EQ(helper("share picture", "", &out), 0) << out;
    ASSERT_EQ(helper("share file", "", &out), 0) << out;

    // Python reads the queue file; Debian's djpeg reads the picture's side file at the picture's size.
    const std::string list = queueFolder() + "/SHROfflineQueue.plist";
    // The uid ends in a number that may be negative, hence "--?": both "SHRTestService-3-17-5" and
    // "SHRTestService-3-17--5" match. A failed assert makes Python exit with an error, which the
    // comparison with 0 catches.
    ASSERT_EQ(test::run("python3 -c \"import plistlib,re,sys\n"
                        "for e in plistlib.load(open(sys.argv[1],'rb')):\n"
                        "  assert re.fullmatch(r'SHRTestService-[34]-[0-9]+--?[0-9]+', e['uid']), e['uid']\n"
                        "  print(e['sharer'], e['item']['shareType'], e['uid'])\" '"
                      + list + "'",
                  &out),
        0)
        << out;
    const auto lines = fnd::split(fnd::trimWhitespace(out), "\n");
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_TRUE(fnd::hasPrefix(lines[0], "SHRTestService 3 ")) << lines[0];
    EXPECT_TRUE(fnd::hasPrefix(lines[1], "SHRTestService 4 ")) << lines[1];
    // The uid is the last word of the line and also the name of the side file.
    const std::string picture = fnd::split(lines[0], " ").back();
    // The second line of a PNM file holds width and height. The exit code is that of tail, the
    // last command in the pipe, so a djpeg failure shows in the size check below and not here.
    ASSERT_EQ(test::run("djpeg -pnm '" + queueFolder() + "/" + picture + "' | head -2 | tail -1", &out), 0);
    EXPECT_EQ(fnd::trimWhitespace(out), "600 900");
    // The queue file and two side files.
    EXPECT_EQ(queueContents().size(), 3u);

    ASSERT_EQ(helper("launch", "", &out), 0) << out;
    // The two replays run side by side: their posts may come in either order.
    auto sent = bodies();
    ASSERT_EQ(sent.size(), 2u);
    // Orders the line with "image=" first: for it the test against npos is false, and false sorts
    // before true.
    std::sort(sent.begin(), sent.end(), [](const std::string& a, const std::string& b) {
        return (a.find("image=") == std::string::npos) < (b.find("image=") == std::string::npos);
    });
    EXPECT_NE(sent[0].find("image=600x900"), std::string::npos) << sent[0];
    EXPECT_NE(sent[1].find("file=notes.txt&bytes=4096"), std::string::npos) << sent[1];
    EXPECT_TRUE(queueContents().empty()) << "no side file and no queue file";
}

TEST_F(SHROfflineQueueAcrossLaunches, AShareWithoutItsLoginIsDroppedWithItsSideFile)
{
    ASSERT_EQ(helper("login"), 0);
    ASSERT_EQ(helper("share picture"), 0);
    // The queue file and the picture's side file. Both must be gone at the end, although nothing
    // was sent.
    ASSERT_EQ(queueContents().size(), 2u);
    ASSERT_EQ(helper("logout"), 0);
    std::string out;
    ASSERT_EQ(helper("launch", "", &out), 0) << out;
    EXPECT_TRUE(bodies().empty());
    EXPECT_TRUE(queueContents().empty());
}

TEST_F(SHROfflineQueueAcrossLaunches, ALaunchKilledDuringAReplayReplaysItNextTime)
{
    ASSERT_EQ(helper("login"), 0);
    // A text has no side file, so the queue folder holds the list alone; the count of 1 after the
    // kill relies on this.
    ASSERT_EQ(helper("share text"), 0);

    // The peer holds the replay's post; the launch is killed meanwhile.
    std::vector<std::string> variables { "LUMENTRA_HOME=" + m_home.path(),
        "LUMENTRA_TESTSERVICE_API_ADDRESS=" + m_peer.url(""),
        "LUMENTRA_TESTSERVICE_PATH=/hold/first/post?file=" + m_reply };
    // The rest of the environment is passed on, without the session bus, as in environment(), and
    // without an outer LUMENTRA_HOME that would compete with the one set above.
    for (char** e = environ; *e; ++e)
        if (!fnd::hasPrefix(*e, "DBUS_SESSION_BUS_ADDRESS=") && !fnd::hasPrefix(*e, "LUMENTRA_HOME="))
            variables.push_back(*e);
    // These pointers lead into the strings of variables, so they are collected after the last
    // push_back, which could move the strings. The list must end with a null.
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = m_helper, mode = "launch";
    char* argv[] = { program.data(), mode.data(), nullptr };
    pid_t pid = -1;
    // Spawned directly and not through test::run, because the test must go on while the launch is
    // running and needs the helper's own pid for the kill.
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    // Returns when the held post has arrived, so the kill falls in the middle of a replay and not
    // before it.
    EXPECT_NE(peerGet("/arrivals?wait=first").find("first"), std::string::npos);
    // SIGKILL cannot be caught, so the helper gets no chance to tidy its queue. waitpid then makes
    // sure that the process is gone before the folder is read.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    peerGet("/release?key=first");
    ASSERT_EQ(queueContents().size(), 1u) << "the entry stays until its replay ends";

    std::string out;
    // This launch uses the recording path again. The held post went to another path, so the one
    // body counted below comes from the second replay.
    ASSERT_EQ(helper("launch", "", &out), 0) << out;
    ASSERT_EQ(bodies().size(), 1u);
    EXPECT_NE(bodies()[0].find("text=A%20passage"), std::string::npos);
    EXPECT_TRUE(queueContents().empty());
}
