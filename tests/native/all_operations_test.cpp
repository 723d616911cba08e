// Every operation of the call interface, driven through the real bridge
// against the stand-in core: the features' operations through the adapter
// over a real handle, telemetry on the handle, init and exitNow on their
// own. For each one the core's record of what it decoded must equal the
// bytes the arguments should take, and the scripted reply must come back as
// the value it encodes.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gmock/gmock.h>

#include <QTemporaryDir>

#include "native/api_error.h"
#include "native/bridge/confera_api.h"
#include "native/bridge/core_entrypoint.h"
#include "native/bridge/core_errors.h"
#include "native/generated/confera_api_adapter.h"
#include "native/generated/core_types_wire.h"
#include "native/generated/static_ops.h"
#include "support/core_test_hooks.h"
#include "support/run_task.h"

QT_BEGIN_NAMESPACE
// Readable failure messages for the many QString values compared here.
void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}
QT_END_NAMESPACE

namespace cf {
namespace {

using namespace Qt::Literals::StringLiterals;
using cfwire::Codec;
using test::dataFrame;
using test::endFrame;
using test::errorFrame;
using test::runTask;
using test::ScriptedFrame;
using test::scriptNextReply;
using test::waitUntil;
using test::wireString;

// Extremes of each integer width that the sample values below use. If a codec truncates or
// sign-extends a field, the request or reply bytes stop matching, so the fault shows up.
constexpr auto kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr auto kU32Max = std::numeric_limits<std::uint32_t>::max();
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kI32Min = std::numeric_limits<std::int32_t>::min();

// Values written one after another, as a request's arguments or a reply's
// payload take them.
template <typename... T>
QByteArray wire(const T&... values)
{
    // The fold expression writes each value with its own Codec, in argument order. With no
    // arguments the serializer stays empty and an empty array comes back. The table uses that
    // empty array as the argument bytes of operations without arguments.
    cfwire::WireSerializer w;
    (Codec<T>::write(w, values), ...);
    // The serializer's bytes are copied into the returned QByteArray, so the result outlives w.
    return QByteArray(reinterpret_cast<const char*>(w.data()), w.size());
}

std::string hex(const QByteArray& bytes)
{
    // Bytes are compared as space-separated hex rather than as raw arrays. A failing EXPECT_EQ
    // then prints both sequences byte by byte, and the point where they part is visible.
    return bytes.toHex(' ').toStdString();
}

// Builds a little-endian u32 by hand, independently of the codec, for the byte-exact tests. The
// low byte goes first: le32(1) is 01 00 00 00 and le32(7) is 07 00 00 00.
QByteArray le32(std::uint32_t value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray byte(char value)
{
    // A single raw byte, used below for option flags: byte(0) for an absent value and byte(1) for
    // a present one.
    return QByteArray(1, value);
}

// ---------------------------------------------------------------------------
// The opened core, shared by every test of this binary.

// The handle is kept for the life of the process, like the application
// does; only the folder holding the database is removed at exit.
struct OpenedCore {
    // The database path passed to init, kept so the init test can open the same database again and
    // compare the request bytes.
    QString dbPath;
    // Held by shared_ptr because the same handle is also passed to the adapter's constructor
    // below.
    std::shared_ptr<ConferaApi> api;
    std::unique_ptr<ConferaApiAdapter> adapter;
};

// Set once by openCoreOnce and never deleted, so the handle and the adapter stay valid for every
// test and until the process exits.
OpenedCore* s_core = nullptr;

// Called from SetUp rather than SetUpTestSuite: a failure there fails every
// test instead of reading as skipped.
void openCoreOnce()
{
    // Every fixture's SetUp calls this function, so later calls return here and only the first one
    // opens the core.
    if (s_core)
        return;
    // Created on the first call and destroyed at exit, which removes the folder. The OpenedCore
    // released below is never destroyed, so the handle is never freed.
    static QTemporaryDir dir;
    // The core is built in a unique_ptr and published to s_core only after init has returned. If
    // runTask throws, the global stays null and the next test's SetUp tries again.
    auto core = std::make_unique<OpenedCore>();
    // The entrypoint's own init runs before the first ConferaApi::init call.
    CoreEntrypoint::instance().init();
    // The database path passes through a non-ASCII folder name below the temporary directory.
    core->dbPath = dir.filePath(u"资料/Confera/data/_unauth/confera.db"_s);
    // runTask waits for init to finish. The handle it yields is the one whose address every
    // handle-based request carries first.
    core->api = runTask(ConferaApi::init(core->dbPath, u"https://gateway.invalid/api/v1"_s));
    // The adapter wraps that same handle, and every row of the port table reaches the core through
    // it.
    core->adapter = std::make_unique<ConferaApiAdapter>(core->api);
    s_core = core.release();
}

const ConferaApi& api()
{
    // This accessor and port() dereference s_core without checking it, so they are only valid
    // after openCoreOnce has succeeded.
    return *s_core->api;
}

const ConferaApiPort& port()
{
    return *s_core->adapter;
}

QByteArray handleBytes()
{
    // The handle's address, encoded as the core decodes it at the front of every handle operation.
    // The expected argument bytes are appended to it.
    return wire(api().address());
}

// ---------------------------------------------------------------------------
// Generic checks.

void expectDecoded(std::int32_t functionId, const QByteArray& expected)
{
    // Holds the function id and the argument bytes of the most recent request the core decoded.
    const auto last = test::lastDecodedRequest();
    // An ASSERT inside a void helper only leaves the helper. The calling test keeps running but is
    // already marked failed.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->first, functionId);
    EXPECT_EQ(hex(last->second), hex(expected));
}

// A single-result operation on the handle: the core must decode `args`
// (after the handle) and the call must yield `scripted`.
template <typename R, typename Start>
void expectRoundTrip(std::int32_t functionId, Start&& start, const QByteArray& args, const R& scripted)
{
    // The scripted value's type must be exactly the call's result type. Otherwise a literal of
    // another width, such as an int for a 64-bit result, would be encoded with different bytes
    // than the reply decoder reads.
    static_assert(std::is_same_v<decltype(runTask(start())), R>, "scripted result of another type");
    // The reply is scripted before the call is made, so the core already has it when the request
    // arrives.
    scriptNextReply(functionId, {{false, dataFrame(wire(scripted))}});
    // start is evaluated only here, since decltype above does not evaluate it. The value decoded
    // from the reply must equal the scripted one.
    EXPECT_EQ(runTask(start()), scripted);
    // The expected request is the handle's bytes followed by args. An operation without arguments
    // passes an empty args, so the request is the handle alone.
    expectDecoded(functionId, handleBytes() + args);
}

// The same for an operation without a result.
template <typename Start>
void expectCompletes(std::int32_t functionId, Start&& start, const QByteArray& args)
{
    static_assert(std::is_void_v<decltype(runTask(start()))>, "operation has a result");
    // An empty data frame is the scripted success reply of an operation that has no result.
    scriptNextReply(functionId, {{false, dataFrame()}});
    runTask(start());
    expectDecoded(functionId, handleBytes() + args);
}

template <typename T>
struct Received {
    QList<T> items;
    std::vector<std::exception_ptr> errors;
    bool done = false;
};

template <typename T>
StreamSubscription receive(const Stream<T>& stream, Received<T>& into)
{
    // The three callbacks capture into by reference. into must therefore outlive the returned
    // subscription, which is why callers declare it before the subscription.
    return stream.listen([&into](const T& item) { into.items.push_back(item); },
                         [&into](std::exception_ptr e) { into.errors.push_back(e); }, [&into] { into.done = true; });
}

// A streaming operation: `items` are posted to the stream's sink after the
// call reply, then its end; they must arrive in order and the stream end.
// The sink travels as a String with the decimal number of the stream's
// port at its place between `beforeSink` and `afterSink`. That the items
// arrived at all proves the core decoded the right port.
template <typename T, typename Start>
void expectStream(std::int32_t functionId, Start&& start, const QByteArray& beforeSink, const QByteArray& afterSink,
                  const QList<T>& items, const QByteArray& callReply = {})
{
    static_assert(std::is_same_v<decltype(start()), Stream<T>>, "items of another type");
    // The first frame, flagged false, answers the call itself and is empty by default. Each item
    // then follows as a frame flagged true, and a final end frame closes the stream.
    std::vector<ScriptedFrame> frames{{false, dataFrame(callReply)}};
    for (const T& item : items)
        frames.push_back({true, dataFrame(wire(item))});
    frames.push_back({true, endFrame()});
    scriptNextReply(functionId, frames);

    // Declared before the subscription so it outlives it.
    Received<T> got;
    // The subscription stays alive until the helper returns.
    const StreamSubscription subscription = receive(start(), got);
    // If the end callback never runs, this ASSERT stops the helper before the content checks.
    ASSERT_TRUE(waitUntil([&] { return got.done; }));
    EXPECT_EQ(got.items, items);
    EXPECT_TRUE(got.errors.empty());

    const auto last = test::lastDecodedRequest();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->first, functionId);
    const QByteArray before = handleBytes() + beforeSink;
    // Enough bytes must follow the prefix to hold the sink's 4-byte length, so the reader below
    // never runs past the request.
    ASSERT_GE(last->second.size(), before.size() + 4);
    // The sink's length is read with the codec's own deserializer, right after the handle and
    // beforeSink.
    const auto* lengthAt = reinterpret_cast<const std::uint8_t*>(last->second.constData()) + before.size();
    cfwire::WireDeserializer lengthReader(lengthAt, 4);
    // The sink's text is the bytes that follow the length. For a port numbered 12345 the length
    // would be 5, followed by those five digits.
    const QByteArray sink = last->second.mid(before.size() + 4, static_cast<qsizetype>(lengthReader.readU32()));
    bool isNumber = false;
    // The port number is not known beforehand, so only its form is checked here: a whole decimal
    // number above zero.
    EXPECT_GT(sink.toLongLong(&isNumber), 0);
    EXPECT_TRUE(isNumber) << sink.toStdString();
    // The sink is taken from the request itself. The whole request must then equal the handle,
    // beforeSink, that sink written as a String, and afterSink, byte for byte.
    EXPECT_EQ(hex(last->second), hex(before + wireString(sink) + afterSink));
}

// ---------------------------------------------------------------------------
// Sample values: non-ASCII text, absent and present optionals, extremes.

QString meetingId()
{
    // Passed as an argument in many rows and also placed inside returned records, so one non-ASCII
    // id is checked in both directions.
    return u"会议-2024-①"_s;
}

QList<Participant> participants()
{
    // Three participants: the first has a role, the second an absent role, and the third has both
    // fields present but empty. Absent and empty must encode differently.
    return {{u"张三"_s, u"主持人"_s}, {u"Zoë O'Brien"_s, std::nullopt}, {QString(), QString()}};
}

QList<Hotword> hotwords()
{
    // The last weight is the smallest i32, so a sign or width fault in the weight field shows up.
    return {{u"量子计算"_s, 4}, {u"张三"_s, 3}, {u"edge"_s, kI32Min}};
}

QList<PreMeetingMaterialInput> materials()
{
    // The second material's text is present but empty.
    return {{u"mat-1"_s, u"议程 v2.docx"_s, FileType::docx, u"# 议程\n- 第一项"_s},
            {u"mat-2"_s, u"notes.txt"_s, FileType::txt, QString()}};
}

Meeting fullMeeting()
{
    // Every optional is present, and the numeric fields include large and extreme values.
    return {meetingId(), u"周会 🗓"_s, 1'700'000'000'000, kI64Max, u"讨论预算"_s, MeetingStatus::paused,
            u"imported"_s, 3, participants(), hotwords(), u"phrase-9"_s, 1, -7, 1};
}

Meeting bareMeeting()
{
    // Every optional is absent. The enum range test derives a byte offset from the first fields of
    // this exact value, so changing them moves that offset.
    return {u"m-2"_s, QString(), -1, std::nullopt, std::nullopt, MeetingStatus::planned, u"live"_s, 0, std::nullopt,
            std::nullopt, std::nullopt, 0, 0, 2};
}

// ---------------------------------------------------------------------------
// The features' operations, through the adapter.

struct OperationCase {
    const char* name;
    std::int32_t functionId;
    // check receives the port and the id from its own row, so it scripts the reply and checks the
    // request under the same id the table lists.
    std::function<void(const ConferaApiPort& port, std::int32_t id)> check;
};

std::ostream& operator<<(std::ostream& out, const OperationCase& c)
{
    return out << c.name;
}

// The table is rebuilt on each call. It serves both to instantiate the parameterized tests and to
// count the rows.
std::vector<OperationCase> portCases()
{
    using P = const ConferaApiPort&;
    using Id = std::int32_t;
    // Each row gives a name, the function id the core decodes, and a check whose expected args
    // list the operation's arguments in call order.
    return {
        {"authLogin", 1, [](P port, Id id) {
             const QString phone = u"+86 138 0013 8000"_s, code = u"042117"_s, device = u"设备-ä"_s;
             const QString platform = u"windows"_s;  // what the login service always passes
             // The reply record holds a non-ASCII token and the largest u64, so every field of the
             // result must survive the round trip.
             expectRoundTrip(id, [&] { return port.authLogin(phone, code, device, platform); },
                             wire(phone, code, device, platform), AuthResult{u"tök€n"_s, u"用户-42"_s, kU64Max});
         }},
        {"authSendSms", 2, [](P port, Id id) {
             const QString phone = u"13800138000"_s;
             // The reply's second field is the largest u64.
             expectRoundTrip(id, [&] { return port.authSendSms(phone); }, wire(phone), SmsResponse{true, kU64Max});
         }},
        {"backupExport", 3, [](P port, Id id) {
             // phone is an empty QString, which is still written as a String, with a length of
             // zero.
             const QString password = u"密码 p@ss"_s, path = u"/tmp/备份 1.cfbak"_s, phone = QString();
             // beforeSink holds all three arguments and afterSink is empty, so the sink is written
             // after the last argument. The call reply is the default empty frame.
             expectStream<BackupProgressEvent>(
                 id, [&] { return port.backupExport(password, path, phone); }, wire(password, path, phone), {},
                 {{u"snapshot"_s, 0, 0, QString()}, {u"db"_s, std::uint64_t{1} << 40, kU64Max, QString()},
                  {u"recording"_s, 0, 0, u"会议-1.wav"_s}, {u"done"_s, kU64Max, kU64Max, u"备份完成"_s}});
         }},
        {"backupImport", 4, [](P port, Id id) {
             // The sink again follows both arguments. The scripted call reply carries a value, so
             // the stream must still deliver its items after that reply is decoded and dropped.
             const QString path = u"/媒体/backup.cfbak"_s, password = u"🔑"_s;
             // The call's own reply, a BackupImportResult, is dropped.
             expectStream<BackupProgressEvent>(
                 id, [&] { return port.backupImport(path, password); }, wire(path, password), {},
                 {{u"import_db"_s, 5, 10, QString()}, {u"done"_s, 10, 10, u"恢复完成"_s}},
                 wire(BackupImportResult{3, kU64Max}));
         }},
        {"backupPreview", 5, [](P port, Id id) {
             const QString path = u"/tmp/b.cfbak"_s, password = u"pw"_s;
             // The reply mixes the extremes of i64, u32 and u64 with a zero field.
             expectRoundTrip(id, [&] { return port.backupPreview(path, password); }, wire(path, password),
                             BackupPreviewInfo{u"u-1"_s, u"138****8000"_s, kI64Min, kU32Max, kU64Max, 0, u"1.0.3"_s});
         }},
        {"buildImportHotwords", 6, [](P port, Id id) {
             // No arguments, so the request is the handle alone and the reply is the sample
             // hotword list.
             expectRoundTrip(id, [&] { return port.buildImportHotwords(); }, {}, hotwords());
         }},
        {"chatHistoryLoad", 8, [](P port, Id id) {
             const QString session = u"话题-7"_s;
             const std::int64_t limit = 200;  // what the question controller always passes
             // The two messages carry the smallest and largest i64, so the last field of each
             // message must round-trip at both ends.
             expectRoundTrip(id, [&] { return port.chatHistoryLoad(session, limit); }, wire(session, limit),
                             QList<ChatMessage>{{u"user"_s, u"预算是多少？"_s, kI64Min},
                                                {u"assistant"_s, u"[FAILED: 超时]"_s, kI64Max}});
         }},
        {"chatTopicCreate", 9, [](P port, Id id) {
             // u"..."_s yields a QString, which is exactly the result type, so the static_assert
             // in expectRoundTrip holds.
             expectRoundTrip(id, [&] { return port.chatTopicCreate(); }, {}, u"话题-新"_s);
         }},
        {"chatTopicDelete", 10, [](P port, Id id) {
             const QString session = u"话题-7"_s;
             expectCompletes(id, [&] { return port.chatTopicDelete(session); }, wire(session));
         }},
        {"chatTopicRename", 11, [](P port, Id id) {
             const QString session = u"话题-7"_s, title = u"新标题 🎯"_s;
             expectCompletes(id, [&] { return port.chatTopicRename(session, title); }, wire(session, title));
         }},
        {"chatTopicsList", 12, [](P port, Id id) {
             // The second topic has every field empty or zero, next to a first topic with
             // extremes.
             expectRoundTrip(id, [&] { return port.chatTopicsList(); }, {},
                             QList<ChatTopic>{{u"t1"_s, u"预算"_s, -5, kI64Min, kI64Max, u"上次…"_s},
                                              {u"t2"_s, QString(), 0, 0, 0, QString()}});
         }},
        {"checkAppVersion", 13, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.checkAppVersion(); }, {},
                             AppVersionInfo{u"1.2.3"_s, u"1.0.0"_s, u"修复若干问题"_s, u"https://下载.example/c.deb"_s});
         }},
        {"cleanupOtherOrphans", 14, [](P port, Id id) {
             const QString keep = meetingId();
             expectCompletes(id, [&] { return port.cleanupOtherOrphans(keep); }, wire(keep));
         }},
        {"clearAuth", 15, [](P port, Id id) { expectCompletes(id, [&] { return port.clearAuth(); }, {}); }},
        {"cloudFeaturesEnabled", 16, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.cloudFeaturesEnabled(); }, {}, true);
         }},
        {"configGet", 17, [](P port, Id id) {
             const QString key = u"qa.范围"_s;
             // Three replies: a value, an absent value, and a present but empty string. The option
             // flag byte is what separates the last two.
             expectRoundTrip(id, [&] { return port.configGet(key); }, wire(key), std::optional<QString>(u"值"_s));
             expectRoundTrip(id, [&] { return port.configGet(key); }, wire(key), std::optional<QString>());
             expectRoundTrip(id, [&] { return port.configGet(key); }, wire(key), std::optional<QString>(QString()));
         }},
        {"configSet", 18, [](P port, Id id) {
             const QString key = u"onboarded"_s, value = u"真"_s;
             expectCompletes(id, [&] { return port.configSet(key, value); }, wire(key, value));
         }},
        {"createPhrases", 19, [](P port, Id id) {
             const QList<Hotword> words = hotwords();
             const QString meeting = meetingId();
             expectRoundTrip(id, [&] { return port.createPhrases(words, meeting); }, wire(words, meeting),
                             PhrasesResponse{u"phrase-表"_s, false});
         }},
        {"deleteAccount", 20, [](P port, Id id) { expectCompletes(id, [&] { return port.deleteAccount(); }, {}); }},
        {"deleteMeeting", 21, [](P port, Id id) {
             const QString meeting = meetingId();
             expectCompletes(id, [&] { return port.deleteMeeting(meeting); }, wire(meeting));
         }},
        {"deletePreMeetingMaterials", 22, [](P port, Id id) {
             const QString meeting = meetingId();
             expectCompletes(id, [&] { return port.deletePreMeetingMaterials(meeting); }, wire(meeting));
         }},
        {"deleteRecording", 23, [](P port, Id id) {
             const QString meeting = meetingId();
             expectCompletes(id, [&] { return port.deleteRecording(meeting); }, wire(meeting));
         }},
        {"deleteRecordingsBefore", 24, [](P port, Id id) {
             const std::uint32_t days = kU32Max;
             // kU32Max - 1 stays a std::uint32_t, which matches the result type the static_assert
             // demands.
             expectRoundTrip(id, [&] { return port.deleteRecordingsBefore(days); }, wire(days), kU32Max - 1);
         }},
        {"exportRecording", 25, [](P port, Id id) {
             const QString meeting = meetingId(), out = u"/home/用户/录音 1.wav"_s;
             expectCompletes(id, [&] { return port.exportRecording(meeting, out); }, wire(meeting, out));
         }},
        {"generateMeetingId", 26, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.generateMeetingId(); }, {}, u"m-ユニーク"_s);
         }},
        {"getFinalSegments", 27, [](P port, Id id) {
             const QString meeting = meetingId();
             expectRoundTrip(id, [&] { return port.getFinalSegments(meeting); }, wire(meeting),
                             QList<TranscriptSegment>{
                                 {u"s1"_s, meeting, -1, u"大家好"_s, 0, 1500, SegmentSource::final_, kI64Min},
                                 {u"s2"_s, meeting, 2, QString(), -20, kI64Max, SegmentSource::draft, 0}});
         }},
        {"getKeySegments", 28, [](P port, Id id) {
             const QString meeting = meetingId();
             expectRoundTrip(id, [&] { return port.getKeySegments(meeting); }, wire(meeting),
                             QList<KeySegment>{{meeting, u"s1"_s, kI64Max, -1, u"关键 ⭐"_s}});
         }},
        {"getNetworkGaps", 32, [](P port, Id id) {
             const QString meeting = meetingId();
             expectRoundTrip(id, [&] { return port.getNetworkGaps(meeting); }, wire(meeting),
                             QList<NetworkGap>{{meeting, 1000, 4000}, {meeting, kI64Min, kI64Max}});
         }},
        {"getSpeakers", 34, [](P port, Id id) {
             const QString meeting = meetingId();
             expectRoundTrip(id, [&] { return port.getSpeakers(meeting); }, wire(meeting),
                             QList<Speaker>{{0, meeting, std::nullopt}, {kI32Min, meeting, u"李四"_s}, {7, meeting, QString()}});
         }},
        {"getWorkBackground", 35, [](P port, Id id) {
             using Terms = std::optional<QList<QString>>;
             // Three replies: a list holding an empty string, an absent list, and a present but
             // empty list.
             expectRoundTrip(id, [&] { return port.getWorkBackground(); }, {}, Terms(QList<QString>{u"量子"_s, QString()}));
             expectRoundTrip(id, [&] { return port.getWorkBackground(); }, {}, Terms());
             expectRoundTrip(id, [&] { return port.getWorkBackground(); }, {}, Terms(QList<QString>()));
         }},
        {"giveSensitiveConsent", 36, [](P port, Id id) {
             const QString version = u"1.3"_s;  // what the consent gate always passes
             expectCompletes(id, [&] { return port.giveSensitiveConsent(version); }, wire(version));
         }},
        {"hasNote", 37, [](P port, Id id) {
             const QString meeting = meetingId();
             expectRoundTrip(id, [&] { return port.hasNote(meeting); }, wire(meeting), true);
         }},
        {"hotwordExtract", 38, [](P port, Id id) {
             const QString text = u"张三介绍了量子计算。"_s;
             // Each value of the flag is its own round trip. The decoded request checked each time
             // is the one from that iteration's call.
             for (const bool live : {true, false})
                 expectRoundTrip(id, [&] { return port.hotwordExtract(text, live); }, wire(text, live), hotwords());
         }},
        {"hotwordUserCorrect", 39, [](P port, Id id) {
             const QString meeting = meetingId(), word = u"鲲鹏"_s;
             expectCompletes(id, [&] { return port.hotwordUserCorrect(meeting, word); }, wire(meeting, word));
         }},
        {"importAudioUpload", 40, [](P port, Id id) {
             using I = ImportProgress;
             // agenda is an empty QString, written as a String of length zero.
             const QString path = u"/媒体/访谈 01.m4a"_s, meeting = meetingId(), title = u"访谈"_s, agenda = QString();
             const QList<Participant> people = participants();
             // An empty materials list, written as a zero count.
             const QList<PreMeetingMaterialInput> none;
             // The call's own reply, a String, is dropped.
             expectStream<ImportProgress>(
                 id, [&] { return port.importAudioUpload(path, meeting, title, agenda, people, none); },
                 wire(path, meeting, title, agenda, people, none), {},
                 {I{I::Uploading{0, kU64Max}}, I{I::UploadCompleted{u"obj/键"_s}}, I{I::MaterialsDedupSkipped{kU32Max}},
                  I{I::Transcribing{}}, I{I::Failed{meeting, u"转写失败"_s}}, I{I::Completed{meeting}}},
                 wire(meeting));
         }},
        {"insertPreMeetingMaterials", 42, [](P port, Id id) {
             const QString meeting = meetingId();
             const QList<PreMeetingMaterialInput> inputs = materials();
             // The reply pairs the largest u32 with a small count.
             expectRoundTrip(id, [&] { return port.insertPreMeetingMaterials(meeting, inputs); }, wire(meeting, inputs),
                             MaterialPersistSummary{kU32Max, 1});
         }},
        {"isDriverAlive", 44, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.isDriverAlive(); }, {}, true);
         }},
        {"isNoteGenerating", 46, [](P port, Id id) {
             const QString meeting = meetingId();
             expectRoundTrip(id, [&] { return port.isNoteGenerating(meeting); }, wire(meeting), true);
         }},
        {"listMeetings", 47, [](P port, Id id) {
             // The first reply holds a fully populated meeting and a bare one. The second reply is
             // an empty list, which decodes to an empty QList.
             expectRoundTrip(id, [&] { return port.listMeetings(); }, {}, QList<Meeting>{fullMeeting(), bareMeeting()});
             expectRoundTrip(id, [&] { return port.listMeetings(); }, {}, QList<Meeting>());
         }},
        {"listOpenActionItems", 48, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.listOpenActionItems(); }, {},
                             QList<ActionItemRow>{{meetingId(), u"整理预算"_s, u"王五"_s, u"下周五"_s, u"高"_s, false, kI64Max},
                                                  {u"m-2"_s, QString(), QString(), QString(), QString(), true, -1}});
         }},
        {"listPreMeetingMaterials", 49, [](P port, Id id) {
             const QString meeting = meetingId();
             expectRoundTrip(id, [&] { return port.listPreMeetingMaterials(meeting); }, wire(meeting),
                             QList<PreMeetingMaterial>{{u"mat-1"_s, meeting, u"报告.pdf"_s, FileType::pdf, u"# 报告"_s,
                                                        PreMeetingMaterialStatus::orphaned, kI64Min}});
         }},
        {"listRecordings", 50, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.listRecordings(); }, {},
                             QList<RecordingInfo>{{meetingId(), kU64Max, kI64Min}, {u"m-2"_s, 0, 1}});
         }},
        {"loadPersistedAuth", 51, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.loadPersistedAuth(); }, {},
                             std::optional<AuthResult>(AuthResult{u"t"_s, u"用户"_s, 0}));
             // An absent record must decode as an empty optional, not as a default record.
             expectRoundTrip(id, [&] { return port.loadPersistedAuth(); }, {}, std::optional<AuthResult>());
         }},
        {"markMeetingAborted", 52, [](P port, Id id) {
             const QString meeting = meetingId();
             expectCompletes(id, [&] { return port.markMeetingAborted(meeting); }, wire(meeting));
         }},
        {"markPhrasesDone", 53, [](P port, Id id) {
             const QString meeting = meetingId(), phrase = u"phrase-表"_s;
             // The hotword argument takes three forms: a list, absent, and present but empty. Each
             // form is its own completed call.
             for (const auto& words : {std::optional<QList<Hotword>>(hotwords()), std::optional<QList<Hotword>>(),
                                       std::optional<QList<Hotword>>(QList<Hotword>())})
                 expectCompletes(id, [&] { return port.markPhrasesDone(meeting, phrase, words); },
                                 wire(meeting, phrase, words));
         }},
        {"materialConvert", 54, [](P port, Id id) {
             const QString path = u"/文档/图表.png"_s;
             expectRoundTrip(id, [&] { return port.materialConvert(path); }, wire(path),
                             MaterialConvertResult{u"mat-9"_s, u"![图](x)"_s, FileType::image});
         }},
        {"meetingEndFast", 56, [](P port, Id id) {
             const QString meeting = meetingId();
             expectCompletes(id, [&] { return port.meetingEndFast(meeting); }, wire(meeting));
         }},
        {"meetingPause", 57, [](P port, Id id) {
             const QString meeting = meetingId();
             expectCompletes(id, [&] { return port.meetingPause(meeting); }, wire(meeting));
         }},
        {"meetingRename", 58, [](P port, Id id) {
             const QString meeting = meetingId(), title = u"复盘 · 第二季度"_s;
             expectCompletes(id, [&] { return port.meetingRename(meeting, title); }, wire(meeting, title));
         }},
        {"meetingPosition", 91, [](P port, Id id) {
             const QString meeting = meetingId();
             // Spelled as std::int64_t so the scripted type matches the result exactly.
             expectRoundTrip(id, [&] { return port.meetingPosition(meeting); }, wire(meeting), std::int64_t{20'480});
         }},
        {"meetingResume", 59, [](P port, Id id) {
             const QString meeting = meetingId();
             expectCompletes(id, [&] { return port.meetingResume(meeting); }, wire(meeting));
         }},
        {"meetingSaveDraft", 60, [](P port, Id id) {
             const QString title = u"草稿"_s;
             {
                 // First call: every optional argument is absent and the materials list is empty.
                 // The reply is a new draft id.
                 const std::optional<QString> draft, agenda;
                 const std::optional<QList<Participant>> people;
                 const QList<PreMeetingMaterialInput> none;
                 expectRoundTrip(id, [&] { return port.meetingSaveDraft(draft, title, agenda, people, none); },
                                 wire(draft, title, agenda, people, none), u"d-新"_s);
             }
             // Second call: every optional argument is present, and the reply returns the id that
             // was passed in.
             const std::optional<QString> draft(u"d-1"_s), agenda(u"议程"_s);
             const std::optional<QList<Participant>> people(participants());
             const QList<PreMeetingMaterialInput> inputs = materials();
             expectRoundTrip(id, [&] { return port.meetingSaveDraft(draft, title, agenda, people, inputs); },
                             wire(draft, title, agenda, people, inputs), u"d-1"_s);
         }},
        {"meetingStart", 61, [](P port, Id id) {
             const QString meeting = meetingId();
             {
                 // First call: all optional arguments are absent.
                 const std::optional<QString> none;
                 const std::optional<QList<Participant>> noPeople;
                 const std::optional<QList<Hotword>> noWords;
                 expectRoundTrip(id, [&] { return port.meetingStart(meeting, none, none, noPeople, none, noWords); },
                                 wire(meeting, none, none, noPeople, none, noWords), meeting);
             }
             // agenda is present but holds an empty string, so the option flag is 1 and a
             // zero-length String follows.
             const std::optional<QString> title(u"周会"_s), agenda{QString()}, phrase(u"phrase-9"_s);
             const std::optional<QList<Participant>> people(participants());
             const std::optional<QList<Hotword>> words(hotwords());
             expectRoundTrip(id, [&] { return port.meetingStart(meeting, title, agenda, people, phrase, words); },
                             wire(meeting, title, agenda, people, phrase, words), meeting);
         }},
        {"noteExport", 62, [](P port, Id id) {
             const QString meeting = meetingId();
             const QString format = u"markdown"_s;  // what the note service always passes
             expectRoundTrip(id, [&] { return port.noteExport(meeting, format); }, wire(meeting, format),
                             u"# 纪要\n\n- 行动项"_s);
         }},
        {"noteSave", 63, [](P port, Id id) {
             const QString meeting = meetingId(), content = u"## 结论\r\n同意 ✅"_s;
             expectCompletes(id, [&] { return port.noteSave(meeting, content); }, wire(meeting, content));
         }},
        {"observeAuthState", 64, [](P port, Id id) {
             // No arguments, so both the prefix and the suffix around the sink are empty and the
             // sink directly follows the handle.
             expectStream<AuthState>(id, [&] { return port.observeAuthState(); }, {}, {},
                                     {AuthState{true}, AuthState{false}, AuthState{true}});
         }},
        {"observeMeetingState", 65, [](P port, Id id) {
             expectStream<MeetingState>(
                 id, [&] { return port.observeMeetingState(); }, {}, {},
                 {{meetingId(), MeetingStateStatus::recording, true, std::nullopt, false},
                  {std::nullopt, MeetingStateStatus::durationLimitReached, false, u"已达上限"_s, true},
                  {u"m-2"_s, MeetingStateStatus::generating, true, QString(), false}});
         }},
        {"observeTranscript", 66, [](P port, Id id) {
             expectStream<TranscriptUpdate>(id, [&] { return port.observeTranscript(); }, {}, {},
                                            {{TranscriptKind::draft, u"s1"_s, -1, u"大家"_s, 0, 10},
                                             {TranscriptKind::final_, u"s1"_s, 3, u"大家好"_s, kI64Min, kI64Max}});
         }},
        {"proxyConfigGet", 67, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.proxyConfigGet(); }, {},
                             ProxyConfig{ProxyMode::socks5, u"代理.example"_s, 65535});
         }},
        {"proxyConfigSet", 68, [](P port, Id id) {
             const ProxyConfig config{ProxyMode::off, QString(), 0};
             // The whole record is a single argument, with an empty host and zero port.
             expectCompletes(id, [&] { return port.proxyConfigSet(config); }, wire(config));
         }},
        {"proxyTestConnection", 69, [](P port, Id id) {
             const QString host = u"127.0.0.1"_s;
             const std::uint16_t portNumber = 65535;
             const ProxyMode mode = ProxyMode::http;
             // The first reply fills the last two fields and leaves the second absent. The second
             // reply does the reverse.
             expectRoundTrip(id, [&] { return port.proxyTestConnection(mode, host, portNumber); },
                             wire(mode, host, portNumber),
                             ProxyProbeResult{false, std::nullopt, ProbeFailReason::proxyRefused, std::uint16_t{407}});
             expectRoundTrip(id, [&] { return port.proxyTestConnection(mode, host, portNumber); },
                             wire(mode, host, portNumber),
                             ProxyProbeResult{true, kU64Max, std::nullopt, std::nullopt});
         }},
        {"ragAsk", 70, [](P port, Id id) {
             const QString session = u"话题-7"_s, question = u"预算是多少？"_s, scope = u"recent"_s;
             // The sink comes before the four arguments, so all of them go in afterSink.
             const bool thinking = true;
             // The one stream whose sink comes first, right after the handle.
             expectStream<QString>(id, [&] { return port.ragAsk(session, question, scope, thinking); }, {},
                                   wire(session, question, scope, thinking), {u"预算"_s, QString(), u"是 😀"_s});
         }},
        {"reconnectNow", 71, [](P port, Id id) {
             const QString meeting = meetingId();
             expectCompletes(id, [&] { return port.reconnectNow(meeting); }, wire(meeting));
         }},
        {"regenerateNote", 72, [](P port, Id id) {
             const QString meeting = meetingId();
             for (const SummaryStyle style : {SummaryStyle::detailed, SummaryStyle::actionItems}) {
                 // The port takes an optional style, so each value is wrapped before being passed
                 // and expected.
                 const std::optional<SummaryStyle> given(style);
                 expectRoundTrip(id, [&] { return port.regenerateNote(meeting, given); }, wire(meeting, given),
                                 MeetingNote{meeting, u"新纪要"_s, u"detailed"_s, kI64Min});
             }
         }},
        {"sensitiveConsentVersion", 73, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.sensitiveConsentVersion(); }, {}, std::optional<QString>(u"1.3"_s));
             expectRoundTrip(id, [&] { return port.sensitiveConsentVersion(); }, {}, std::optional<QString>());
         }},
        {"setCloudFeaturesEnabled", 74, [](P port, Id id) {
             for (const bool enabled : {true, false})
                 expectCompletes(id, [&] { return port.setCloudFeaturesEnabled(enabled); }, wire(enabled));
         }},
        {"setMicMuted", 75, [](P port, Id id) {
             const bool muted = true;
             expectRoundTrip(id, [&] { return port.setMicMuted(muted); }, wire(muted), false);
         }},
        {"setSegmentKeyed", 76, [](P port, Id id) {
             const QString meeting = meetingId(), segment = u"段-3"_s;
             for (const bool keyed : {true, false})
                 expectCompletes(id, [&] { return port.setSegmentKeyed(meeting, segment, keyed); },
                                 wire(meeting, segment, keyed));
         }},
        {"setStatsEnabled", 77, [](P port, Id id) {
             for (const bool enabled : {false, true})
                 expectCompletes(id, [&] { return port.setStatsEnabled(enabled); }, wire(enabled));
         }},
        {"setWorkBackground", 78, [](P port, Id id) {
             // A list containing an empty string, then an empty list, each its own call.
             for (const QList<QString>& terms : {QList<QString>{u"量子计算"_s, QString(), u"ℕ"_s}, QList<QString>()})
                 expectCompletes(id, [&] { return port.setWorkBackground(terms); }, wire(terms));
         }},
        {"shareNote", 79, [](P port, Id id) {
             const QString meeting = meetingId(), title = u"周会 🗓"_s;
             expectRoundTrip(id, [&] { return port.shareNote(meeting, title); }, wire(meeting, title),
                             ShareNoteResponse{u"https://分享.example/n/1"_s, u"8Kq#"_s});
         }},
        {"speakerLabel", 80, [](P port, Id id) {
             const QString meeting = meetingId();
             const std::uint32_t speaker = kU32Max;
             // The speaker id is the largest u32, with a label that is present and then absent.
             for (const auto& label : {std::optional<QString>(u"主持人"_s), std::optional<QString>()})
                 expectCompletes(id, [&] { return port.speakerLabel(meeting, speaker, label); },
                                 wire(meeting, speaker, label));
         }},
        {"statsEnabled", 81, [](P port, Id id) {
             expectRoundTrip(id, [&] { return port.statsEnabled(); }, {}, true);
         }},
        {"transcriptReplaceAll", 86, [](P port, Id id) {
             const QString meeting = meetingId(), find = u"量子"_s, replacement = QString();
             // The replacement is an empty string. The reply pairs the largest u32 with one
             // segment that has text and one that has an empty string.
             expectRoundTrip(id, [&] { return port.transcriptReplaceAll(meeting, find, replacement); },
                             wire(meeting, find, replacement),
                             ReplaceAllResult{kU32Max, {{u"s1"_s, u"量子计算"_s}, {u"s2"_s, QString()}}});
         }},
        {"transcriptRestoreSegments", 87, [](P port, Id id) {
             const QString meeting = meetingId();
             const QList<SegmentTextOriginal> previous{{u"s1"_s, u"原文 ✍"_s}, {u"s2"_s, QString()}};
             // Written as std::uint32_t so the scripted type matches the result type.
             expectRoundTrip(id, [&] { return port.transcriptRestoreSegments(meeting, previous); },
                             wire(meeting, previous), std::uint32_t{2});
         }},
        {"transcriptUpdateSegment", 88, [](P port, Id id) {
             const QString meeting = meetingId(), segment = u"s1"_s, text = u"更正后的文本"_s;
             expectRoundTrip(id, [&] { return port.transcriptUpdateSegment(meeting, segment, text); },
                             wire(meeting, segment, text), std::uint32_t{1});
         }},
    };
}

class PortOperation : public testing::TestWithParam<OperationCase> {
protected:
    // Every fixture opens the shared core in SetUp, so a failing init fails each test.
    void SetUp() override { openCoreOnce(); }
};

TEST_P(PortOperation, ReachesTheCoreUnchangedAndReturnsTheCoresAnswer)
{
    // Runs the row's own check against the adapter, passing the row's id.
    GetParam().check(port(), GetParam().functionId);
}

// The row's name becomes the test name. Google Test requires these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, PortOperation, testing::ValuesIn(portCases()),
                         [](const testing::TestParamInfo<OperationCase>& param) { return param.param.name; });

TEST(PortOperationTable, HasOneCaseForEachOperationOfThePort)
{
    // Sets collapse duplicates, so a repeated id or name leaves fewer entries than the table has
    // rows.
    std::set<std::int32_t> ids;
    std::set<std::string> names;
    for (const OperationCase& c : portCases()) {
        ids.insert(c.functionId);
        names.insert(c.name);
    }
    // Both the number of distinct ids and the number of distinct names must equal the port's
    // operation count.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kConferaApiPortOperationCount));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kConferaApiPortOperationCount));
}

// ---------------------------------------------------------------------------
// Telemetry on the handle, and the two operations without one.

class HandleOperations : public testing::Test {
protected:
    void SetUp() override { openCoreOnce(); }
};

TEST_F(HandleOperations, TelemetryReachesTheCoreUnchanged)
{
    // Telemetry is called on the ConferaApi handle directly, not through the adapter. Its requests
    // still start with the handle's bytes.
    for (const bool exiting : {false, true})
        expectCompletes(82, [&] { return api().telemetryFlush(exiting); }, wire(exiting));

    const QString event = u"export"_s;
    const QList<StatDim> dims{{u"target"_s, u"pdf"_s}, {u"字段"_s, QString()}};
    const std::uint32_t count = 1;
    // Two dimensions, one with an empty value, followed by a count of one.
    expectCompletes(83, [&] { return api().telemetryRecord(event, dims, count); }, wire(event, dims, count));

    // No arguments, so the request is the handle alone.
    expectCompletes(84, [&] { return api().telemetryResetAnonId(); }, {});

    const QString version = u"1.0.3"_s;
    expectCompletes(85, [&] { return api().telemetrySetAppVersion(version); }, wire(version));
}

TEST_F(HandleOperations, InitWritesTheGatewayBeforeTheDatabasePathAndNoHandle)
{
    // Opening again on the same data root keeps its lock.
    const QString gateway = u"https://网关.example/api/v1"_s;
    // Init on the same database path must yield a non-null handle again.
    const std::shared_ptr<ConferaApi> again = runTask(ConferaApi::init(s_core->dbPath, gateway));
    ASSERT_TRUE(again);
    // init's request carries no handle: the gateway comes first and the database path after it.
    expectDecoded(kFunctionIdInit, wire(gateway, s_core->dbPath));
}

TEST_F(HandleOperations, ExitNowWritesItsReasonAndNoHandle)
{
    // Scripted, so the core does not actually end this process.
    const QString reason = u"用户退出"_s;
    // The scripted data frame answers exitNow in place of the core's own handling.
    scriptNextReply(kFunctionIdExitNow, {{false, dataFrame()}});
    runTask(exitNow(reason));
    // Only the reason is decoded, with no handle in front.
    expectDecoded(kFunctionIdExitNow, wire(reason));
}

// ---------------------------------------------------------------------------
// Byte-exact details that callers rely on, written out by hand.

class OperationBytes : public testing::Test {
protected:
    void SetUp() override { openCoreOnce(); }
};

TEST_F(OperationBytes, AbsentDraftIdIsTheByteZeroAndAPresentOneIsOneAndTheId)
{
    const QList<PreMeetingMaterialInput> none;
    // Expected after the handle: an absent draft id as byte 0, the title "t", absent agenda and
    // participants as byte 0 each, and an empty materials list as a zero count.
    expectRoundTrip(60, [&] { return port().meetingSaveDraft(std::nullopt, u"t"_s, std::nullopt, std::nullopt, none); },
                    byte(0) + wireString("t") + byte(0) + byte(0) + le32(0), u"d"_s);
    // Present values each carry byte 1 before them. The participants list is present but empty, so
    // it is byte 1 followed by a zero count, and the empty materials list then adds its own zero
    // count.
    expectRoundTrip(60, [&] { return port().meetingSaveDraft(u"d-1"_s, u"t"_s, u"a"_s, QList<Participant>(), none); },
                    byte(1) + wireString("d-1") + wireString("t") + byte(1) + wireString("a") + byte(1) + le32(0)
                        + le32(0),
                    u"d-1"_s);
}

TEST_F(OperationBytes, RegenerateNoteWritesOptionByteOneBeforeTheStyleIndex)
{
    const MeetingNote note{u"m"_s, QString(), QString(), 0};
    // The option flag 1 comes first, then the style as a u32 index: actionItems is 0 and detailed
    // is 1, as the two expectations spell out.
    expectRoundTrip(72, [&] { return port().regenerateNote(u"m"_s, SummaryStyle::actionItems); },
                    wireString("m") + byte(1) + le32(0), note);
    expectRoundTrip(72, [&] { return port().regenerateNote(u"m"_s, SummaryStyle::detailed); },
                    wireString("m") + byte(1) + le32(1), note);
}

TEST_F(OperationBytes, MarkPhrasesDoneWritesAnEmptyListAsPresent)
{
    // The empty QString phrase is a zero-length String. The empty hotword list is present, so it
    // is byte 1 followed by a zero count.
    expectCompletes(53, [&] { return port().markPhrasesDone(u"m"_s, QString(), QList<Hotword>()); },
                    wireString("m") + wireString("") + byte(1) + le32(0));
}

TEST_F(OperationBytes, ChatHistoryLimitIsEightLittleEndianBytes)
{
    // The limit 200 is written as eight bytes, low byte first, after the session String.
    expectRoundTrip(8, [&] { return port().chatHistoryLoad(u"s"_s, 200); },
                    wireString("s") + QByteArray("\xC8\0\0\0\0\0\0\0", 8), QList<ChatMessage>());
}

TEST_F(OperationBytes, SpeakerIdIsUnsignedAndAnAbsentLabelIsTheByteZero)
{
    // The largest u32 is four 0xFF bytes. The absent label that follows is the single byte 0.
    expectCompletes(80, [&] { return port().speakerLabel(u"m"_s, kU32Max, std::nullopt); },
                    wireString("m") + QByteArray("\xFF\xFF\xFF\xFF", 4) + byte(0));
}

TEST_F(OperationBytes, TelemetryDimensionsAreTwoStringsEachAndTheCountFollows)
{
    const QList<StatDim> dims{{u"k1"_s, u"v1"_s}, {u"k2"_s, u"值"_s}};
    // le32(2) is the number of dimensions. Each dimension then writes its key and its value as
    // Strings, and the count 1 comes last. The non-ASCII value is given as raw bytes, so its
    // length counts bytes, not characters.
    expectCompletes(83, [&] { return api().telemetryRecord(u"e"_s, dims, 1); },
                    wireString("e") + le32(2) + wireString("k1") + wireString("v1") + wireString("k2")
                        + wireString(QByteArray("\xE5\x80\xBC")) + le32(1));
}

// ---------------------------------------------------------------------------
// Failures and values as they reach a feature.

class AdapterFailures : public testing::Test {
protected:
    void SetUp() override { openCoreOnce(); }
};

TEST_F(AdapterFailures, AnApiErrorArrivesAsThatSameApiError)
{
    const ApiError sent(u"MEETING_NOT_FOUND"_s, u"会议不存在"_s);
    // The error frame carries the code and message of the error that the call should rethrow
    // unchanged.
    scriptNextReply(21, {{false, errorFrame(sent.code(), sent.message())}});
    try {
        // If the call returns normally, the FAIL below marks the test as failed.
        runTask(port().deleteMeeting(meetingId()));
        FAIL() << "no error";
    } catch (const ApiError& e) {
        // ApiError compares by value, so both the code and the message must match.
        EXPECT_EQ(e, sent);
    }
}

struct GenericCase {
    const char* name;
    std::int32_t functionId;
    // call runs the operation to completion through runTask and is expected to throw.
    std::function<void()> call;
};

std::ostream& operator<<(std::ostream& out, const GenericCase& c)
{
    return out << c.name;
}

class OperationsWithoutAnErrorDecoder : public testing::TestWithParam<GenericCase> {
protected:
    void SetUp() override { openCoreOnce(); }
};

TEST_P(OperationsWithoutAnErrorDecoder, FailWithTheGenericErrorNotAnApiError)
{
    // Any error reply will do. These operations must surface it as CoreGenericError.
    scriptNextReply(GetParam().functionId, {{false, errorFrame(u"X"_s, u"y"_s)}});
    try {
        // An exception of any other type escapes the try, and Google Test reports it as a failure.
        GetParam().call();
        FAIL() << "no error";
    } catch (const ApiError&) {
        FAIL() << "an ApiError";
    } catch (const CoreGenericError&) {
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, OperationsWithoutAnErrorDecoder,
    testing::Values(GenericCase{"deleteRecordingsBefore", 24, [] { runTask(port().deleteRecordingsBefore(30)); }},
                    GenericCase{"generateMeetingId", 26, [] { runTask(port().generateMeetingId()); }},
                    GenericCase{"listRecordings", 50, [] { runTask(port().listRecordings()); }},
                    GenericCase{"exitNow", kFunctionIdExitNow, [] { runTask(exitNow(u"x"_s)); }}),
    [](const testing::TestParamInfo<GenericCase>& param) { return param.param.name; });

TEST_F(AdapterFailures, AnEnumIndexOutsideItsValuesFailsTheWholeReply)
{
    // One Meeting whose status index is 7: one past the last value.
    const QByteArray good = wire(bareMeeting());
    QByteArray bad = good;
    // Offset worked out from bareMeeting: "m-2" is a 4-byte length plus 3 bytes (7), the empty
    // title is a 4-byte length (4), startedAtMs is 8 bytes, and two absent flags are 1 byte each.
    // 7+4+8+1+1 is 21.
    const qsizetype statusAt = (4 + 3) + 4 + 8 + 1 + 1;  // id "m-2", empty title, startedAtMs, two absent flags
    // Checking the old value first catches a layout change that moves the status away from offset
    // 21.
    ASSERT_EQ(bad.mid(statusAt, 4), le32(1));
    // The status index 1 is overwritten with 7.
    bad.replace(statusAt, 4, le32(7));
    // A list count of 2 followed by the good meeting and the bad one. The whole call must fail
    // with RangeError rather than return the first meeting.
    scriptNextReply(47, {{false, dataFrame(le32(2) + good + bad)}});
    EXPECT_THROW(runTask(port().listMeetings()), cfwire::RangeError);
}

TEST_F(AdapterFailures, AnUnknownImportProgressTagFailsTheStreamWithAnEmptyMessageAndEndsIt)
{
    using I = ImportProgress;
    // The call reply carries the meeting id. Then come one valid item, a bare tag 6 that matches
    // no variant, a Completed item, and the end frame.
    scriptNextReply(40, {{false, dataFrame(wire(meetingId()))},
                         {true, dataFrame(wire(I{I::Transcribing{}}))},
                         {true, dataFrame(le32(6))},
                         {true, dataFrame(wire(I{I::Completed{meetingId()}}))},
                         {true, endFrame()}});
    Received<ImportProgress> got;
    const StreamSubscription subscription =
        receive(port().importAudioUpload(u"/a.wav"_s, meetingId(), QString(), QString(), {}, {}), got);
    ASSERT_TRUE(waitUntil([&] { return got.done; }));
    // Only the item before the bad tag arrives. The Completed item after it is never delivered.
    EXPECT_EQ(got.items, QList<ImportProgress>{I{I::Transcribing{}}});
    // Exactly one error, and the end callback ran, as waitUntil confirmed.
    ASSERT_EQ(got.errors.size(), 1u);
    try {
        // The error must be a NotImplementedError with an empty message. Any other type escapes
        // and fails the test.
        std::rethrow_exception(got.errors.front());
    } catch (const cfwire::NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "");
    }
}

// A stream operation whose call reply fails: the core never feeds that
// stream, so the failure must end it.
struct StreamEnding {
    // Counts items instead of keeping them, so one struct serves streams of any item type.
    int items = 0;
    std::vector<std::exception_ptr> errors;
    bool done = false;
};

template <typename T>
StreamSubscription follow(const Stream<T>& stream, StreamEnding& into)
{
    // The item callback ignores the value and only increments the count. into must outlive the
    // returned subscription.
    return stream.listen([&into](const T&) { ++into.items; },
                         [&into](std::exception_ptr e) { into.errors.push_back(e); }, [&into] { into.done = true; });
}

struct StreamCallCase {
    const char* name;
    std::int32_t functionId;
    // open starts the operation and subscribes. The returned subscription keeps the stream
    // followed while endingAfter waits.
    std::function<StreamSubscription(StreamEnding&)> open;
};

std::ostream& operator<<(std::ostream& out, const StreamCallCase& c)
{
    return out << c.name;
}

class StreamCallFailures : public testing::TestWithParam<StreamCallCase> {
protected:
    void SetUp() override { openCoreOnce(); }

    StreamEnding endingAfter(const QByteArray& callReply) const
    {
        // Only the call reply is scripted. No stream frames follow it, so anything the stream
        // delivers comes from how the reply is handled.
        scriptNextReply(GetParam().functionId, {{false, callReply}});
        StreamEnding ending;
        const StreamSubscription subscription = GetParam().open(ending);
        // A stream that never ends fails here, and the checks below still run.
        EXPECT_TRUE(waitUntil([&] { return ending.done; })) << "the stream stayed open";
        // After the end, a further 20 ms lets a late item or a second error arrive before they are
        // counted.
        test::spinFor(std::chrono::milliseconds(20));
        EXPECT_EQ(ending.items, 0);
        EXPECT_EQ(ending.errors.size(), 1u);
        // A copy is returned. The subscription is destroyed when this function returns.
        return ending;
    }
};

TEST_P(StreamCallFailures, AFailedCallReplyIsTheStreamsOneErrorAndItsEnd)
{
    // An error reply must become the stream's single error, as an ApiError equal to the code and
    // message sent.
    const StreamEnding refused = endingAfter(errorFrame(u"INTERNAL_ERROR"_s, u"数据库错误"_s));
    ASSERT_EQ(refused.errors.size(), 1u);
    try {
        std::rethrow_exception(refused.errors.front());
    } catch (const ApiError& e) {
        EXPECT_EQ(e, ApiError(u"INTERNAL_ERROR"_s, u"数据库错误"_s));
    } catch (...) {
        ADD_FAILURE() << "not the ApiError of the reply";
    }

    // A panic reply must become the stream's single error, as a CorePanicError carrying the
    // panic's message.
    const StreamEnding panicked = endingAfter(test::panicFrame(u"handler threw"_s));
    ASSERT_EQ(panicked.errors.size(), 1u);
    try {
        std::rethrow_exception(panicked.errors.front());
    } catch (const CorePanicError& e) {
        EXPECT_EQ(e.message(), u"handler threw"_s);
    } catch (...) {
        ADD_FAILURE() << "not the panic of the reply";
    }
}

INSTANTIATE_TEST_SUITE_P(
    All, StreamCallFailures,
    testing::Values(
        StreamCallCase{"backupExport", 3,
                       [](StreamEnding& e) { return follow(port().backupExport(u"pw"_s, u"/tmp/x.cfb"_s, u"138"_s), e); }},
        StreamCallCase{"backupImport", 4,
                       [](StreamEnding& e) { return follow(port().backupImport(u"/tmp/x.cfb"_s, u"pw"_s), e); }},
        StreamCallCase{"importAudioUpload", 40,
                       [](StreamEnding& e) {
                           // Title and agenda are passed as empty strings, with empty participant
                           // and material lists.
                           return follow(port().importAudioUpload(u"/a.wav"_s, meetingId(), {}, {}, {}, {}), e);
                       }},
        StreamCallCase{"observeAuthState", 64, [](StreamEnding& e) { return follow(port().observeAuthState(), e); }},
        StreamCallCase{"observeMeetingState", 65,
                       [](StreamEnding& e) { return follow(port().observeMeetingState(), e); }},
        StreamCallCase{"observeTranscript", 66, [](StreamEnding& e) { return follow(port().observeTranscript(), e); }},
        StreamCallCase{"ragAsk", 70,
                       [](StreamEnding& e) { return follow(port().ragAsk(u"s"_s, u"q"_s, u"all"_s, false), e); }}),
    [](const testing::TestParamInfo<StreamCallCase>& param) { return param.param.name; });

TEST_F(AdapterFailures, MeetingsFromTwoRepliesWithTheSameContentAreEqualParticipantsIncluded)
{
    // Records compare by value throughout, list fields included.
    const QByteArray payload = wire(QList<Meeting>{fullMeeting()});
    // Both replies are scripted before either call, and each of the two calls below is expected to
    // decode the same payload.
    scriptNextReply(47, {{false, dataFrame(payload)}});
    scriptNextReply(47, {{false, dataFrame(payload)}});
    const QList<Meeting> first = runTask(port().listMeetings());
    const QList<Meeting> second = runTask(port().listMeetings());
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    // The participants must be present and non-empty, so the equality below also covers them.
    ASSERT_TRUE(first[0].participants && !first[0].participants->isEmpty());
    EXPECT_EQ(first[0], second[0]);

    // A copy of the second meeting, whose first participant has a role in fullMeeting.
    Meeting otherRole = second[0];
    (*otherRole.participants)[0].role = std::nullopt;
    // Setting only that participant's role to absent must make the meetings unequal, so comparison
    // reaches optional fields inside list elements.
    EXPECT_NE(first[0], otherRole);
}

} // namespace
} // namespace cf
