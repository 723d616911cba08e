/*
 * Exercises the bridge against a core whose replies each test scripts in advance. scriptNextReply
 * queues frames for the next call of an operation number, and the call runs through runTask or a
 * stream listener. The test then checks the decoded value, the thrown error, or the request bytes
 * recorded by lastDecodedRequest. In each scripted list, a frame flagged false answers the call
 * and frames flagged true follow on the call's stream. One ConferaApi, opened in BridgeTest::SetUp
 * by whichever fixture test runs first, is shared by every fixture test in the process.
 */
#include <chrono>
#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include <QProcess>
#include <QTemporaryDir>

#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "native/bridge/core_entrypoint.h"
#include "native/bridge/core_errors.h"
#include "native/bridge/core_stream_sink.h"
#include "native/bridge/port_registry.h"
#include "native/generated/core_types_wire.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"

namespace cf {
namespace {

using test::dataFrame;
using test::endFrame;
using test::errorFrame;
using test::panicFrame;
using test::runTask;
using test::scriptNextReply;
using test::streamErrorFrame;
using test::waitUntil;
using test::wireString;

// Operation numbers matched by scriptNextReply. lastDecodedRequest reports the same number as its
// first member, as the config-set test checks.
constexpr std::int32_t kConfigGet = 17;
constexpr std::int32_t kConfigSet = 18;
constexpr std::int32_t kGenerateMeetingId = 26;
constexpr std::int32_t kObserveAuthState = 64;
constexpr std::int32_t kRagAsk = 70;

// The payload is one byte, 1 or 0, which reaches listeners as AuthState.loggedIn.
QByteArray authStateItem(bool loggedIn)
{
    return dataFrame(QByteArray(1, loggedIn ? '\1' : '\0'));
}

class BridgeTest : public testing::Test {
protected:
    // Opened once per process, in SetUp rather than SetUpTestSuite: a failure
    // there fails every test instead of reading as skipped.
    void SetUp() override
    {
        // Returns early once the shared API exists, so only the first fixture test initializes the
        // entry point; a second init would throw BridgeStateError.
        if (s_api)
            return;
        CoreEntrypoint::instance().init();
        // Removed when the process ends, after the core let go of it.
        static QTemporaryDir dir;
        // s_dir points at the function-local static, which outlives every test.
        s_dir = &dir;
        s_api = runTask(ConferaApi::init(s_dir->filePath(QStringLiteral("Confera/data/_unauth/confera.db")),
                                         QStringLiteral("https://gateway.invalid/api/v1")));
    }

    // Valid only after SetUp has run at least once; before that s_api is empty.
    static const ConferaApi& api() { return *s_api; }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline std::shared_ptr<ConferaApi> s_api;
};

TEST_F(BridgeTest, SecondInitFailsAndTheFirstKeepsWorking)
{
    EXPECT_THROW(CoreEntrypoint::instance().init(), BridgeStateError);
    EXPECT_TRUE(CoreEntrypoint::instance().isInitialized());
    // A data frame holding the byte 0 decodes as an absent optional. configGet yielding nullopt
    // shows the first initialization still serves calls.
    scriptNextReply(kConfigGet, {{false, dataFrame(QByteArray(1, '\0'))}});
    EXPECT_EQ(runTask(api().configGet(QStringLiteral("k"))), std::nullopt);
}

TEST_F(BridgeTest, OpeningTheSameDataRootAgainInOneProcessKeepsItsLock)
{
    // Opening the same database path again in this process succeeds with a new handle, so the lock
    // does not refuse its own process.
    const auto again = runTask(ConferaApi::init(s_dir->filePath(QStringLiteral("Confera/data/_unauth/confera.db")),
                                                QStringLiteral("https://gateway.invalid/api/v1")));
    EXPECT_NE(again->address(), api().address());
}

// Run by the next test in a second process, on the first one's data root.
TEST(BridgeSecondProcess, OpensTheCoreOnALockedDataRoot)
{
    // Without the variable the test skips, so an ordinary run passes over it.
    const QString dbPath = qEnvironmentVariable("CF_TEST_LOCKED_DB");
    if (dbPath.isEmpty())
        GTEST_SKIP() << "only run as the second process of AnotherProcessGetsAlreadyRunning";
    CoreEntrypoint::instance().init();
    try {
        runTask(ConferaApi::init(dbPath, QStringLiteral("https://gateway.invalid/api/v1")));
        FAIL() << "a second process opened a locked data root";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("ALREADY_RUNNING"));
    }
}

TEST_F(BridgeTest, AnotherProcessGetsAlreadyRunning)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child opens a different database file under the same Confera/data folder that the parent
    // holds. The expected refusal therefore comes from that shared folder's lock, not from one
    // file.
    env.insert(QStringLiteral("CF_TEST_LOCKED_DB"), s_dir->filePath(QStringLiteral("Confera/data/other/confera.db")));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BridgeSecondProcess.OpensTheCoreOnALockedDataRoot")});
    ASSERT_TRUE(child.waitForFinished(30000));
    const QByteArray output = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // A skip would also exit with code 0; the summary line shows the test actually ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

TEST_F(BridgeTest, CoreDecodesTheArgumentsAsSent)
{
    scriptNextReply(kConfigSet, {{false, dataFrame()}});
    runTask(api().configSet(QStringLiteral("onboarded"), QStringLiteral("true")));

    const auto last = test::lastDecodedRequest();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->first, kConfigSet);
    // The handle's eight bytes, then the two Strings: 29 bytes in all.
    ASSERT_EQ(last->second.size(), 29);
    // Rebuilds the handle in little-endian order, byte i holding bits 8i to 8i+7. Each String is a
    // 4-byte length plus its bytes, giving 8 + (4+9) + (4+4) = 29.
    QByteArray address(8, '\0');
    for (int i = 0; i < 8; ++i)
        address[i] = static_cast<char>((api().address() >> (8 * i)) & 0xFF);
    EXPECT_EQ(last->second.left(8), address);
    EXPECT_EQ(last->second.mid(8), wireString("onboarded") + wireString("true"));
}

TEST_F(BridgeTest, RagAskWritesItsSinkRightAfterTheHandle)
{
    // A reply frame, then an end frame on the stream. The done callback shows the exchange
    // finished before the request is inspected.
    scriptNextReply(kRagAsk, {{false, dataFrame()}, {true, endFrame()}});
    bool done = false;
    api().ragAsk(QStringLiteral("s"), QStringLiteral("q"), QStringLiteral("current"), true)
        .listen([](const QString&) {}, nullptr, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));

    const auto last = test::lastDecodedRequest();
    ASSERT_TRUE(last);
    const QByteArray args = last->second.mid(8);
    // After the handle, the sink travels as a String: args[0] is the low byte of its 4-byte
    // length, and the text from offset 4 is a decimal number. For example, "42" has length 2. The
    // other arguments follow, with the boolean as one byte.
    const int sinkLength = static_cast<unsigned char>(args[0]);
    const QByteArray sink = args.mid(4, sinkLength);
    EXPECT_GT(sink.toLongLong(), 0);
    EXPECT_EQ(args.mid(4 + sinkLength), wireString("s") + wireString("q") + wireString("current") + QByteArray(1, '\1'));
}

TEST_F(BridgeTest, ReplyActions)
{
    // Byte 1 marks a present optional, followed by the String. An error frame becomes an ApiError
    // carrying the core's code and message.
    scriptNextReply(kConfigGet, {{false, dataFrame(QByteArray(1, '\1') + wireString("v"))}});
    EXPECT_EQ(runTask(api().configGet(QStringLiteral("k"))), QStringLiteral("v"));

    scriptNextReply(kConfigGet, {{false, errorFrame(QStringLiteral("NETWORK_ERROR"), QStringLiteral("离线"))}});
    try {
        runTask(api().configGet(QStringLiteral("k")));
        FAIL() << "no ApiError";
    } catch (const ApiError& e) {
        EXPECT_EQ(e, ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("离线")));
    }

    // A reply that is just byte 2 fails as CoreGenericError, and a panic frame fails as
    // CorePanicError carrying its text. An action byte the bridge does not handle fails as
    // CoreGenericError naming that byte.
    scriptNextReply(kConfigGet, {{false, QByteArray(1, '\2')}});
    EXPECT_THROW(runTask(api().configGet(QStringLiteral("k"))), CoreGenericError);

    scriptNextReply(kConfigGet, {{false, panicFrame(QStringLiteral("boom"))}});
    try {
        runTask(api().configGet(QStringLiteral("k")));
        FAIL() << "no panic";
    } catch (const CorePanicError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("boom"));
        EXPECT_STREQ(e.what(), "CorePanicError(boom)");
    }

    scriptNextReply(kConfigGet, {{false, QByteArray(1, '\4')}});
    try {
        runTask(api().configGet(QStringLiteral("k")));
        FAIL() << "action 4 accepted";
    } catch (const CoreGenericError& e) {
        EXPECT_STREQ(e.what(), "Unsupported message (action=4)");
    }
}

TEST_F(BridgeTest, MalformedRepliesFailTheCall)
{
    // Present, but the String is cut short.
    scriptNextReply(kConfigGet, {{false, dataFrame(QByteArray(1, '\1') + QByteArray("\5\0\0\0ab", 7))}});
    // The length prefix claims 5 bytes but only 2 follow, giving RangeError. Invalid UTF-8 gives
    // FormatError, and an empty reply with no action byte is also a RangeError.
    EXPECT_THROW(runTask(api().configGet(QStringLiteral("k"))), cfwire::RangeError);

    scriptNextReply(kConfigGet, {{false, dataFrame(QByteArray(1, '\1') + wireString("\xC3\x28"))}});
    EXPECT_THROW(runTask(api().configGet(QStringLiteral("k"))), cfwire::FormatError);

    scriptNextReply(kConfigGet, {{false, QByteArray()}});
    EXPECT_THROW(runTask(api().configGet(QStringLiteral("k"))), cfwire::RangeError);
}

TEST_F(BridgeTest, OperationsWithoutAnErrorDecoderFailWithTheGenericError)
{
    // generateMeetingId has no error decoder, so even a well-formed error frame becomes
    // CoreGenericError. Catching ApiError first makes that case fail the test.
    scriptNextReply(kGenerateMeetingId, {{false, errorFrame(QStringLiteral("X"), QStringLiteral("y"))}});
    try {
        runTask(api().generateMeetingId());
        FAIL() << "no error";
    } catch (const ApiError&) {
        FAIL() << "an ApiError for an operation without an error decoder";
    } catch (const CoreGenericError& e) {
        // The log shows the core's code and message as text.
        EXPECT_STREQ(e.what(), "An error reply arrived for an operation without an error decoder: X: y");
    }
    // A reply that does not read as an error record keeps its raw bytes.
    scriptNextReply(kGenerateMeetingId, {{false, QByteArray("\1\5\0\0\0X", 6)}});
    // The length prefix claims 5 bytes with one present, so the message ends with every reply byte
    // in two-digit hex, separated by spaces.
    try {
        runTask(api().generateMeetingId());
        FAIL() << "no error";
    } catch (const CoreGenericError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr(": 01 05 00 00 00 58"));
    }
}

// Every operation has its handler now; a refusal still arrives as the
// core's ApiError.
TEST_F(BridgeTest, AnUnscriptedOperationIsAnsweredByTheCoreOrRefusedWithItsCode)
{
    // Unscripted, the call reaches the core's own handler and succeeds. failNextCoreCalls then
    // makes exactly one later call fail with the given code, which arrives as ApiError.
    EXPECT_NO_THROW(runTask(api().buildImportHotwords()));
    ASSERT_TRUE(cf::test::failNextCoreCalls("buildImportHotwords", 1, "NOT_AVAILABLE"));
    try {
        runTask(api().buildImportHotwords());
        FAIL() << "no error";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("NOT_AVAILABLE"));
    }
}

// Filled by collect's callbacks: items holds each loggedIn value in arrival order, errors holds
// each exception passed on, and done records completion.
struct Collected {
    std::vector<bool> items;
    std::vector<std::exception_ptr> errors;
    bool done = false;
};

// The callbacks capture into by reference, so the Collected must outlive the deliveries; each test
// keeps it on its stack until it has waited.
StreamSubscription collect(const Stream<AuthState>& stream, Collected& into)
{
    return stream.listen([&into](const AuthState& s) { into.items.push_back(s.loggedIn); },
                         [&into](std::exception_ptr e) { into.errors.push_back(e); }, [&into] { into.done = true; });
}

TEST_F(BridgeTest, StreamEndsNormallyOnEndOfStream)
{
    // Reply first, then two items and the end. Both items arrive in order, done is set and no
    // error is reported.
    scriptNextReply(kObserveAuthState,
                    {{false, dataFrame()}, {true, authStateItem(true)}, {true, authStateItem(false)}, {true, endFrame()}});
    Collected got;
    collect(api().observeAuthState(), got);
    ASSERT_TRUE(waitUntil([&] { return got.done; }));
    EXPECT_EQ(got.items, (std::vector<bool>{true, false}));
    EXPECT_TRUE(got.errors.empty());
}

TEST_F(BridgeTest, StreamDeliversOneErrorThenEndsAndDropsLaterItems)
{
    // There is no reply frame. The first stream error ends the stream: the error reaches the
    // listener as CoreMessageError, done is called, and the later item and end frame are dropped.
    scriptNextReply(kObserveAuthState, {{true, authStateItem(true)},
                                        {true, streamErrorFrame(QStringLiteral("gone"))},
                                        {true, authStateItem(false)},
                                        {true, endFrame()}});
    Collected got;
    collect(api().observeAuthState(), got);
    ASSERT_TRUE(waitUntil([&] { return got.done; }));
    EXPECT_EQ(got.items, (std::vector<bool>{true}));
    ASSERT_EQ(got.errors.size(), 1u);
    try {
        std::rethrow_exception(got.errors.front());
    } catch (const CoreMessageError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("gone"));
    }
}

TEST_F(BridgeTest, ItemsPostedBeforeListeningAreDeliveredInOrder)
{
    scriptNextReply(kObserveAuthState, {{true, authStateItem(true)}, {true, authStateItem(false)},
                                        {true, authStateItem(true)}, {true, endFrame()}});
    // The stream is held without a listener so that every item lands in the sink first. listen
    // must then replay them in posting order and complete.
    Stream<AuthState> stream = api().observeAuthState();
    // Let every message reach the sink before anybody listens.
    test::spinFor(std::chrono::milliseconds(200));

    Collected got;
    collect(stream, got);
    ASSERT_TRUE(waitUntil([&] { return got.done; }));
    EXPECT_EQ(got.items, (std::vector<bool>{true, false, true}));
}

TEST_F(BridgeTest, CancelClosesTheStreamsPort)
{
    scriptNextReply(kObserveAuthState, {{true, authStateItem(true)}});
    Collected got;
    StreamSubscription subscription = collect(api().observeAuthState(), got);
    ASSERT_TRUE(waitUntil([&] { return got.items.size() == 1; }));

    const auto last = test::lastDecodedRequest();
    ASSERT_TRUE(last);
    // The stream call's only argument is its sink, so the bytes after the 8-byte handle and 4-byte
    // length are read as the port number in decimal.
    const std::int64_t port = last->second.mid(12).toLongLong();
    EXPECT_TRUE(PortRegistry::instance().isOpen(port));
    // cancel closes the port at once: isOpen turns false, a later post is refused, and done is
    // never called.
    subscription.cancel();
    EXPECT_FALSE(PortRegistry::instance().isOpen(port));
    const std::uint8_t item[] = {0, 1};
    EXPECT_FALSE(PortRegistry::instance().post(port, item, sizeof item));
    EXPECT_FALSE(got.done);
}

TEST_F(BridgeTest, AnErrorReplyToAStreamCallEndsTheStreamAndWhatFollowsIsDropped)
{
    // An error frame as the reply ends the stream with that ApiError before any item, so the item
    // scripted after it must never arrive.
    scriptNextReply(kObserveAuthState,
                    {{false, errorFrame(QStringLiteral("X"), QStringLiteral("y"))}, {true, authStateItem(true)}});
    Collected got;
    const StreamSubscription subscription = collect(api().observeAuthState(), got);
    ASSERT_TRUE(waitUntil([&] { return got.done; }));
    // Gives a late item time to arrive, so that its absence means something.
    test::spinFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(got.items.empty());
    ASSERT_EQ(got.errors.size(), 1u);
    try {
        std::rethrow_exception(got.errors.front());
    } catch (const ApiError& e) {
        EXPECT_EQ(e, ApiError(QStringLiteral("X"), QStringLiteral("y")));
    }
}

TEST_F(BridgeTest, StreamReadBeforeItsSinkWasSentIsAStateError)
{
    // A sink that has not been sent with a call has no stream to hand out.
    CoreStreamSink<AuthState> sink;
    EXPECT_THROW(sink.stream(), BridgeStateError);
}

} // namespace
} // namespace cf
