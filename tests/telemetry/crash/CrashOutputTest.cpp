// The crash log's field encoder and buffered output, against protoc as an independent reader.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "support/TestSupport.h"
#include "telemetry/crash/QVCrashFrameCursor.h"
#include "telemetry/crash/QVCrashLogWriter.h"
#include "telemetry/crash/QVCrashOutput.h"
#include "telemetry/crash/QVCrashReport.h"

namespace lumentra {
namespace {

std::string decodeRaw(const std::string& bytes)
{
    test::TempDir dir;
    test::writeFile(dir.file("raw"), bytes);
    std::string text;
    EXPECT_EQ(test::run("protoc --decode_raw < " + test::shellQuote(dir.file("raw")), &text), 0) << text;
    return text;
}

// Every type code, written through a file and read back by protoc; each field's count from the counting call is
// the number of bytes that its writing call put out.
TEST(CrashFieldEncoder, EveryTypeCodeDecodesAsProtocReadsIt)
{
    test::TempDir dir;
    const int fd = ::open(dir.file("fields").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    qvcrash_buffered_output output;
    qvcrash_buffered_output_init(&output, fd, 0);

    const int32_t minusOne = -1, minusTwo = -2, big32 = 300;
    const int64_t minusThree = -3, minusFour = -4, big64 = int64_t(1) << 40;
    const uint32_t u32 = 0xfffffffe;
    const uint64_t u64 = 0xfedcba9876543210ull;
    const float onePointFive = 1.5f;
    const double twoPointFive = 2.5;
    const bool yes = true;
    const int32_t enumValue = 3;
    const char* text = "ÿes \"quoted\"";
    const uint8_t raw[] = { 0, 0xff, 7 };
    const qvcrash_bytes bytes { sizeof raw, raw };
    const uint8_t nested[] = { 0x08, 0x05 };
    const size_t nestedLength = sizeof nested;

    struct Field {
        int type;
        const void* value;
    };
    const Field fields[] = { { QVCRASH_TYPE_INT32, &minusOne }, { QVCRASH_TYPE_SINT32, &minusTwo },
        { QVCRASH_TYPE_SFIXED32, &minusTwo }, { QVCRASH_TYPE_INT64, &minusThree }, { QVCRASH_TYPE_SINT64, &minusFour },
        { QVCRASH_TYPE_SFIXED64, &minusThree }, { QVCRASH_TYPE_UINT32, &u32 }, { QVCRASH_TYPE_FIXED32, &u32 },
        { QVCRASH_TYPE_UINT64, &u64 }, { QVCRASH_TYPE_FIXED64, &u64 }, { QVCRASH_TYPE_FLOAT, &onePointFive },
        { QVCRASH_TYPE_DOUBLE, &twoPointFive }, { QVCRASH_TYPE_BOOL, &yes }, { QVCRASH_TYPE_ENUM, &enumValue },
        { QVCRASH_TYPE_STRING, text }, { QVCRASH_TYPE_BYTES, &bytes }, { QVCRASH_TYPE_MESSAGE, &nestedLength },
        { QVCRASH_TYPE_INT32, &big32 }, { QVCRASH_TYPE_INT64, &big64 } };
    uint32_t number = 1;
    for (const Field& field : fields) {
        SCOPED_TRACE(field.type);
        const uint64_t before = output.total;
        const size_t counted = qvcrash_field_encode(nullptr, number, field.type, field.value);
        EXPECT_EQ(qvcrash_field_encode(&output, number, field.type, field.value), counted);
        if (field.type == QVCRASH_TYPE_MESSAGE)
            qvcrash_buffered_output_write(&output, nested, sizeof nested);
        else
            EXPECT_EQ(output.total - before, counted);
        ++number;
    }
    // A field number past 0x1fffffff has a five-byte tag.
    EXPECT_EQ(qvcrash_field_encode(&output, 0x1fffffffu, QVCRASH_TYPE_BOOL, &yes), 6u);
    ASSERT_TRUE(qvcrash_buffered_output_close(&output));

    EXPECT_EQ(decodeRaw(test::readFile(dir.file("fields"))),
        "1: 18446744073709551615\n"
        "2: 3\n"
        "3: 0xfffffffe\n"
        "4: 18446744073709551613\n"
        "5: 7\n"
        "6: 0xfffffffffffffffd\n"
        "7: 4294967294\n"
        "8: 0xfffffffe\n"
        "9: 18364758544493064720\n"
        "10: 0xfedcba9876543210\n"
        "11: 0x3fc00000\n"
        "12: 0x4004000000000000\n"
        "13: 1\n"
        "14: 3\n"
        "15: \"\\303\\277es \\\"quoted\\\"\"\n"
        "16: \"\\000\\377\\007\"\n"
        "17 {\n  1: 5\n}\n"
        "18: 300\n"
        "19: 1099511627776\n"
        "536870911: 1\n");
}

// A pipe read slowly by another thread, with a timer interrupting the writer's blocked writes: every byte arrives
// once and in order, whatever the mix of short, long and buffered writes.
TEST(CrashBufferedOutput, EveryByteReachesAPipeThroughShortWritesAndInterruptions)
{
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_GE(::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096), 0);
    std::string received;
    std::thread reader([&] {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        char chunk[97];
        for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) received.append(chunk, size_t(got));
    });

    static std::atomic<int> interruptions { 0 };
    struct sigaction action { };
    action.sa_handler = [](int) { interruptions.fetch_add(1); };
    sigemptyset(&action.sa_mask);
    struct sigaction previous { };
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0); // no SA_RESTART: blocked writes fail with EINTR
    itimerval timer { { 0, 200 }, { 0, 200 } };
    ::setitimer(ITIMER_REAL, &timer, nullptr);

    qvcrash_buffered_output output;
    qvcrash_buffered_output_init(&output, pipeFds[1], 0);
    std::string sent;
    for (size_t round = 0; sent.size() < (1 << 20); ++round) {
        std::string piece(1 + (round * 7919) % 1000, char('a' + round % 26));
        ASSERT_TRUE(qvcrash_buffered_output_write(&output, piece.data(), piece.size()));
        sent += piece;
    }
    ASSERT_TRUE(qvcrash_buffered_output_close(&output));
    itimerval off {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    reader.join();
    ::close(pipeFds[0]);
    EXPECT_EQ(output.total, sent.size());
    EXPECT_TRUE(received == sent) << received.size() << " bytes received of " << sent.size();
}

// The cap refuses a write whole; after the first refusal nothing more is taken, so that the file ends where the
// cap fell and not with smaller pieces written after a gap.
TEST(CrashBufferedOutput, TheCapEndsTheOutputAtTheFirstRefusedWrite)
{
    test::TempDir dir;
    const int fd = ::open(dir.file("capped").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    qvcrash_buffered_output output;
    qvcrash_buffered_output_init(&output, fd, 1000);
    const std::string first(600, 'a'), large(500, 'b'), small(10, 'c');
    EXPECT_TRUE(qvcrash_buffered_output_write(&output, first.data(), first.size()));
    EXPECT_FALSE(qvcrash_buffered_output_write(&output, large.data(), large.size()));
    EXPECT_FALSE(qvcrash_buffered_output_write(&output, small.data(), small.size()));
    EXPECT_EQ(output.total, 600u);
    ASSERT_TRUE(qvcrash_buffered_output_close(&output));
    EXPECT_EQ(test::readFile(dir.file("capped")), first);
}

TEST(CrashBufferedOutput, AWriteUpToTheCapExactlyIsTaken)
{
    test::TempDir dir;
    const int fd = ::open(dir.file("full").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    qvcrash_buffered_output output;
    qvcrash_buffered_output_init(&output, fd, 300);
    const std::string all(300, 'x');
    EXPECT_TRUE(qvcrash_buffered_output_write(&output, all.data(), all.size()));
    EXPECT_FALSE(qvcrash_buffered_output_write(&output, "y", 1));
    ASSERT_TRUE(qvcrash_buffered_output_close(&output));
    EXPECT_EQ(test::readFile(dir.file("full")), all);
}

// A library whose ELF header cannot be read (its first page made unreadable here) is still listed with the fields a
// reader requires: its base, size 0 and its name.
TEST(CrashLogWriter, AnImageWhoseHeaderCannotBeReadKeepsItsRequiredFields)
{
    void* library = ::dlopen("libhyphen.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << ::dlerror();
    link_map* map = nullptr;
    ASSERT_EQ(::dlinfo(library, RTLD_DI_LINKMAP, &map), 0);
    const uint64_t header = map->l_addr;
    ASSERT_EQ(::mprotect(reinterpret_cast<void*>(header), 4096, PROT_NONE), 0);

    test::TempDir dir;
    qvcrash_log_writer writer;
    qvcrash_log_writer_init(&writer, "org.lumentra", "1");
    siginfo_t info {};
    info.si_signo = SIGSEGV;
    info.si_code = SEGV_MAPERR;
    ucontext_t context;
    ::getcontext(&context);
    qvcrash_buffered_output output;
    qvcrash_buffered_output_init(&output, ::open(dir.file("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 65536);
    qvcrash_writer_write_report(&writer, &output, &info, &context);
    qvcrash_buffered_output_close(&output);
    qvcrash_log_writer_free(&writer);
    ::mprotect(reinterpret_cast<void*>(header), 4096, PROT_READ);
    ::dlclose(library);

    const std::string log = test::readFile(dir.file("log"));
    fnd::Error error;
    const auto report = QVCrashReport::initWithData(fnd::Data(log.begin(), log.end()), &error);
    ASSERT_TRUE(report) << error.description();
    const auto image = std::find_if(report->images().begin(), report->images().end(),
        [](const auto& image) { return image.imageName().find("libhyphen.so.0") != std::string::npos; });
    ASSERT_NE(image, report->images().end());
    EXPECT_EQ(image->imageBaseAddress(), header);
    EXPECT_EQ(image->imageSize(), 0u);
    EXPECT_FALSE(image->hasImageUUID());
    EXPECT_EQ(report->signalInfo().code(), "SEGV_MAPERR");
}

volatile int g_returnAddressCalls = 0;

// Where the call to it returns; each call is its own (the count keeps an optimiser from merging them).
__attribute__((noinline)) uint64_t returnAddress()
{
    g_returnAddressCalls = g_returnAddressCalls + 1;
    return uint64_t(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

// Bytes inside this program's image that follow no call instruction.
const uint8_t kNoCall[16] = {};

// The unwinder's walk of the crashed thread cut short at its bound: the frames it found come first, then the frame
// records take over from the last one, at its own record or, when its rbp holds something else, at the first
// record above it; a code pointer on the stack that no call precedes is not taken for a record's return address.
// A walk that was not cut short ends with its last frame. Past the first frame only the pc is known.
TEST(CrashFrameCursor, AWalkCutShortGoesOnThroughTheFrameRecordsFromWhereItStood)
{
    // Three real return addresses, from three calls.
    const uint64_t ra[] = { returnAddress(), returnAddress(), returnAddress() };
    const uint64_t noCall = uint64_t(reinterpret_cast<uintptr_t>(&kNoCall[8]));
    // A stack of three frame records (the outermost links to none), below them a code pointer that looks like one.
    alignas(16) uint64_t stack[24] = {};
    const auto at = [&](int slot) { return uint64_t(reinterpret_cast<uintptr_t>(&stack[slot])); };
    stack[1] = at(4);
    stack[2] = noCall;
    stack[4] = at(10);
    stack[5] = ra[0];
    stack[10] = at(16);
    stack[11] = ra[1];
    stack[16] = 0;
    stack[17] = ra[2];
    const uint64_t low = std::min({ ra[0], ra[1], ra[2], noCall }) - 16;
    const uint64_t high = std::max({ ra[0], ra[1], ra[2], noCall }) + 16;
    const sys::CrashImage code { low, high - low, "code", false, {} };
    qvcrash_frame_cursor_set_images(&code, 1);
    sys::CrashRegisters registers;
    registers.value[sys::RIP] = 0x1010; // the first frame's, as the unwinder found it too
    registers.value[sys::RSP] = 0x7000;
    const uint64_t unwound[] = { 0x1010, 0x1020 };

    struct Case {
        const char* name;
        uint32_t count;
        qvcrash_unwind_resume resume;
        std::vector<uint64_t> frames;
    };
    const Case cases[] = {
        { "at the last frame's own record", 2, { at(4), at(4) }, { 0x1010, 0x1020, ra[0], ra[1] } },
        { "above a last frame whose rbp is not its record", 2, { 0x10, at(0) }, { 0x1010, 0x1020, ra[0], ra[1] } },
        { "after a single frame", 1, { at(4), at(4) }, { 0x1010, ra[0], ra[1] } },
        { "not cut short", 2, { 0, 0 }, { 0x1010, 0x1020 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvcrash_frame_cursor cursor;
        ASSERT_EQ(qvcrash_frame_cursor_init_unwound(&cursor, &registers, unwound, c.count, &c.resume),
            QVCRASH_CURSOR_ESUCCESS);
        std::vector<uint64_t> frames;
        qvcrash_cursor_result step;
        while ((step = qvcrash_frame_cursor_next(&cursor)) == QVCRASH_CURSOR_ESUCCESS) {
            uint64_t value = 0;
            ASSERT_EQ(qvcrash_frame_cursor_get_reg(&cursor, sys::RIP, &value), QVCRASH_CURSOR_ESUCCESS);
            frames.push_back(value);
            EXPECT_EQ(qvcrash_frame_cursor_get_reg(&cursor, sys::RSP, &value),
                frames.size() == 1 ? QVCRASH_CURSOR_ESUCCESS : QVCRASH_CURSOR_ENOTSUP);
        }
        EXPECT_EQ(step, QVCRASH_CURSOR_ENOFRAME);
        EXPECT_EQ(frames, c.frames);
    }
    qvcrash_frame_cursor_set_images(nullptr, 0);
}

} // namespace
} // namespace lumentra
