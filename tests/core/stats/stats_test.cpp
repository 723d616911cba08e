/*
 * Tests how exception type names become report buckets, and how Stats turns events, the app
 * version, anonymous-id resets and flushes into core requests. The bucket checks call pure
 * functions. StatsTest opens one core for the whole process, attaches it to Stats in SetUp and
 * detaches it in TearDown. Each test then reads the last decoded request or scripts the core's
 * next reply by request code, and rebuilds the expected wire bytes from the handle's address,
 * wireString and little-endian counts.
 */
#include "core/stats/stats.h"

#include <chrono>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include "core/stats/exception_bucket.h"
#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "native/bridge/core_entrypoint.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::runTask;
using test::scriptNextReply;
using test::wireString;

// Request codes as the core decodes them; lastDecodedRequest reports them in its first field, and
// scriptNextReply uses them to pick which request gets a canned reply.
constexpr std::int32_t kTelemetryFlush = 82;
constexpr std::int32_t kTelemetryRecord = 83;
constexpr std::int32_t kTelemetryResetAnonId = 84;
constexpr std::int32_t kTelemetrySetAppVersion = 85;

// Little-endian encoding of a count as it appears on the wire, e.g. 2 becomes the bytes 02 00 00
// 00.
QByteArray u32(std::uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

struct BucketCase {
    const char* typeName;
    const char* bucket;
};

// Names each parameter row by its input type name, so a failing row is easy to find in the output.
void PrintTo(const BucketCase& c, std::ostream* os)
{
    *os << c.typeName;
}

class ExceptionBucketOfTypeName : public testing::TestWithParam<BucketCase> {};

TEST_P(ExceptionBucketOfTypeName, KeepsASafeClassName)
{
    EXPECT_EQ(exceptionBucketOfTypeName(QString::fromUtf8(GetParam().typeName)), QString::fromUtf8(GetParam().bucket));
}

// The rows show the rules: leading underscores are stripped but inner ones stay; angle brackets,
// commas and spaces are dropped; non-ASCII letters are dropped; a name that is empty, all
// underscores or starts with a digit gives "unknown"; the result is cut to 64 characters (A plus
// 63 digits).
INSTANTIATE_TEST_SUITE_P(
    Cases, ExceptionBucketOfTypeName,
    testing::Values(BucketCase{"_TypeError", "TypeError"}, BucketCase{"__cxxabiv1::__forced_unwind", "cxxabiv1::__forced_unwind"},
                    BucketCase{"std::vector<int, std::allocator<int> >", "std::vectorintstd::allocatorint"},
                    BucketCase{"cf::ApiError", "cf::ApiError"}, BucketCase{"123Error", "unknown"},
                    BucketCase{"___", "unknown"}, BucketCase{"", "unknown"}, BucketCase{"<lambda>", "lambda"},
                    BucketCase{"错误Error", "Error"},
                    BucketCase{"A123456789012345678901234567890123456789012345678901234567890123456789",
                               "A123456789012345678901234567890123456789012345678901234567890123"}));

// Declared in the anonymous namespace, so its demangled name contains the demangler's "(anonymous
// namespace)", which the bucket flattens to "anonymousnamespace".
struct _PrivateError {};

TEST(ExceptionBucket, UsesTheDemangledRuntimeType)
{
    EXPECT_EQ(exceptionBucket(std::make_exception_ptr(ApiError(QStringLiteral("X"), QStringLiteral("y")))),
              QStringLiteral("cf::ApiError"));
    // The exception is caught as std::exception, but the exception_ptr still holds the thrown
    // object, so the bucket must come from the runtime type.
    const std::exception_ptr asBase = [] {
        try {
            throw std::out_of_range("r");
        } catch (const std::exception&) {
            return std::current_exception();
        }
    }();
    EXPECT_EQ(exceptionBucket(asBase), QStringLiteral("std::out_of_range")) << "the thrown type, not the caught one";
    EXPECT_EQ(exceptionBucket(std::make_exception_ptr(42)), QStringLiteral("int"));
    EXPECT_EQ(exceptionBucket(std::make_exception_ptr(_PrivateError{})),
              QStringLiteral("cf::anonymousnamespace::_PrivateError"));
    // A null exception_ptr has no type to name and falls back to "unknown".
    EXPECT_EQ(exceptionBucket(nullptr), QStringLiteral("unknown"));
    EXPECT_EQ(demangledTypeName("St13runtime_error"), QStringLiteral("std::runtime_error"));
    EXPECT_EQ(demangledTypeName("TypeError"), QStringLiteral("TypeError"));
}

class StatsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The core is opened only once and kept in the static s_api for every later test in the
        // process; each SetUp only reattaches it.
        if (!s_api) {
            // Removed when the process ends, after the core let go of it.
            static QTemporaryDir dir;
            CoreEntrypoint::instance().init();
            s_api = runTask(ConferaApi::init(dir.filePath(QStringLiteral("Confera/data/_unauth/confera.db")),
                                             QStringLiteral("https://gateway.invalid/api/v1")));
        }
        Stats::setHandle(s_api);
    }
    // Detaching keeps a test that runs without a handle from sending through one left by an
    // earlier test.
    void TearDown() override { Stats::setHandle(nullptr); }

    // The 8-byte little-endian address of the core handle, which leads every request body checked
    // below.
    static QByteArray handleBytes()
    {
        QByteArray bytes(8, '\0');
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<char>((s_api->address() >> (8 * i)) & 0xFF);
        return bytes;
    }

    static inline std::shared_ptr<ConferaApi> s_api;
};

TEST_F(StatsTest, WithoutAHandleNothingIsSentAndNothingFails)
{
    // This call runs with the handle still attached, so the last decoded request becomes a known
    // baseline to compare against.
    runTask(Stats::setAppVersion());
    const auto before = test::lastDecodedRequest();
    Stats::setHandle(nullptr);

    Stats::log(QStringLiteral("app_started"));
    runTask(Stats::setAppVersion());
    runTask(Stats::flushForStartup());
    runTask(Stats::flushForExit());
    runTask(Stats::resetAnonId());
    // Gives any stray asynchronous send time to arrive before the baseline is checked.
    test::spinFor(std::chrono::milliseconds(50));

    EXPECT_EQ(test::lastDecodedRequest(), before);
}

TEST_F(StatsTest, AnEventSendsItsDimensionsInOrderWithTheCountOne)
{
    Stats::log(QStringLiteral("exported"), {{QStringLiteral("target"), QStringLiteral("notes")},
                                            {QStringLiteral("format"), QStringLiteral("md")}});
    // The event is sent asynchronously, so the test polls until a record request shows up.
    ASSERT_TRUE(test::waitUntil([] {
        const auto last = test::lastDecodedRequest();
        return last && last->first == kTelemetryRecord;
    }));
    // Layout: handle, event name, pair count (2), each key and value in the order given, then a
    // trailing count of 1.
    EXPECT_EQ(test::lastDecodedRequest()->second,
              handleBytes() + wireString("exported") + u32(2) + wireString("target") + wireString("notes")
                  + wireString("format") + wireString("md") + u32(1));
}

TEST_F(StatsTest, VersionAndAnonymousIdReportTheirFailures)
{
    runTask(Stats::setAppVersion());
    // The version request carries only the handle and the version string.
    EXPECT_EQ(test::lastDecodedRequest()->second, handleBytes() + wireString("1.0.3"));

    scriptNextReply(kTelemetrySetAppVersion, {{false, test::errorFrame(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"))}});
    EXPECT_THROW(runTask(Stats::setAppVersion()), ApiError);
    scriptNextReply(kTelemetryResetAnonId, {{false, test::errorFrame(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"))}});
    EXPECT_THROW(runTask(Stats::resetAnonId()), ApiError);

    // A startup flush swallows the same error that makes the version and anonymous-id calls throw.
    scriptNextReply(kTelemetryFlush, {{false, test::errorFrame(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"))}});
    EXPECT_NO_THROW(runTask(Stats::flushForStartup()));
}

TEST_F(StatsTest, ExitFlushGivesUpAfterFourSecondsWhenTheCoreNeverAnswers)
{
    // An empty reply list means the core never answers this flush, so only the exit flush's own
    // timeout can end the wait.
    scriptNextReply(kTelemetryFlush, {});
    QElapsedTimer timer;
    timer.start();
    runTask(Stats::flushForExit());
    // Wide margins: this tells a bounded wait from none and from a hang,
    // on a loaded machine too (coarse timers may fire a little early).
    EXPECT_GE(timer.elapsed(), 3000);

    timer.restart();
    // No reply is scripted this time, so the core answers at once.
    runTask(Stats::flushForExit());
    EXPECT_LT(timer.elapsed(), 3000) << "an answering core ends the wait at once";
}

} // namespace
} // namespace cf
