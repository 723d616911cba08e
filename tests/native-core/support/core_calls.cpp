/*
 * Catches every message the core posts and keeps it in one process-wide log, tagged with its port
 * and kept in posting order. Tests open a fresh port per call, run a handler on the worker with a
 * Call bound to that port, then poll the log until the reply arrives. Closing a port makes later
 * posts to it fail, as for a listener that went away. capturePostedMessages must run before the
 * core starts posting.
 */
#include "support/core_calls.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

#include "cfcore/generated/core_types_wire.h"

namespace cfcore::test {

namespace {

struct PostLog {
    std::mutex mutex;
    std::vector<std::pair<std::int64_t, Message>> messages;
    std::set<std::int64_t> closed;
    std::int64_t nextPort = 7000;
};

PostLog& postLog()
{
    // Created on first use and never deleted, so it stays valid however late a post arrives.
    static PostLog* log = new PostLog;
    return *log;
}

bool capture(std::int64_t port, const std::uint8_t* data, std::int64_t length)
{
    PostLog& log = postLog();
    std::lock_guard lock(log.mutex);
    // Posts to a closed port are refused and not logged.
    if (log.closed.count(port))
        return false;
    log.messages.emplace_back(port, Message(data, data + length));
    return true;
}

} // namespace

void capturePostedMessages()
{
    setPostFunction(&capture);
}

std::int64_t openPort()
{
    PostLog& log = postLog();
    std::lock_guard lock(log.mutex);
    // Ports are handed out as 7001, 7002, and so on, never reused.
    return ++log.nextPort;
}

void closePort(std::int64_t port)
{
    PostLog& log = postLog();
    std::lock_guard lock(log.mutex);
    log.closed.insert(port);
}

std::vector<Posted> messagesOf(std::int64_t port)
{
    PostLog& log = postLog();
    std::lock_guard lock(log.mutex);
    std::vector<Posted> out;
    for (std::size_t i = 0; i < log.messages.size(); ++i) {
        if (log.messages[i].first == port)
            out.push_back({i, log.messages[i].second});
    }
    return out;
}

std::pair<std::string, std::string> Reply::error() const
{
    EXPECT_EQ(action(), 1) << "not an error reply";
    if (action() != 1)
        return {};
    // After the action byte, the code and then the message are read as UTF-8 strings.
    cfwire::WireDeserializer reader(bytes.data() + 1, bytes.size() - 1);
    std::string code(reader.readUtf8());
    std::string message(reader.readUtf8());
    return {code, message};
}

void onWorker(const std::function<void()>& job)
{
    runOnWorker(job);
    drainWorker();
}

std::string openFreshCore(const std::string& name)
{
    capturePostedMessages();
    std::string folder = "/tmp/cf-core-" + name + "-XXXXXX";
    // mkdtemp writes the final name into the string's own buffer.
    if (!::mkdtemp(folder.data()))
        return {};
    const std::string dbPath = folder + "/Confera/data/_unauth/confera.db";
    const Reply opened = call<HandleReply>([&](Core& core, Call<HandleReply> c) {
        core.lifecycle.init(std::move(c), InitArgs{"https://g.invalid/api/v1", dbPath});
    });
    return opened.action() == 0 ? dbPath : std::string();
}

bool waitFor(const std::function<bool()>& done)
{
    // Polls every 5 ms and gives up after 60 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void createRecording(const std::string& meetingId, std::int64_t durationMs)
{
    bool created = false;
    onWorker([&] { created = Core::instance().recordings.createTestRecording(meetingId, durationMs); });
    ASSERT_TRUE(created);
}

std::vector<RecordingInfo> listedRecordings()
{
    using List = std::vector<RecordingInfo>;
    // Uses the generic error reply kind, unlike call's default.
    return call<List, ErrorReply::generic>([](Core& core, Call<List, ErrorReply::generic> c) {
               core.recordings.listRecordings(std::move(c), {});
           })
        .value<List>();
}

} // namespace cfcore::test
