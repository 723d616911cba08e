#pragma once

// Drives the stand-in core's handlers on its worker as the bridge does and
// keeps every message the core posts, in posting order.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core_areas.h"
#include "runtime/call.h"
#include "runtime/runtime.h"

namespace cfcore::test {

using Message = std::vector<std::uint8_t>;

// Routes the core's messages into the log; call once before init.
void capturePostedMessages();
std::int64_t openPort();
// A closed port refuses further messages, as one the application dropped.
void closePort(std::int64_t port);

// A message of one port and its place in the posting order.
struct Posted {
    std::size_t place = 0;
    Message bytes;
};
std::vector<Posted> messagesOf(std::int64_t port);

// One reply: its action byte and readers over its payload.
struct Reply {
    Message bytes;
    std::size_t place = 0;

    std::uint8_t action() const { return bytes.empty() ? 0xFF : bytes.front(); }
    template <typename T>
    T value() const;
    // Code and message of an error reply.
    std::pair<std::string, std::string> error() const;
};

template <typename T>
T Reply::value() const
{
    EXPECT_EQ(action(), 0) << "not a data reply";
    if (action() != 0)
        return T{};
    cfwire::WireDeserializer reader(bytes.data() + 1, bytes.size() - 1);
    return cfwire::Codec<T>::read(reader);
}

void onWorker(const std::function<void()>& job);

// Captures the posted messages and opens this process's core on a fresh
// data root under /tmp named after `name`; the database path, empty when
// init failed.
std::string openFreshCore(const std::string& name);

// Polls until done() holds; false after a minute. Some handlers reply from a
// thread of their own after the worker is idle again.
bool waitFor(const std::function<bool()>& done);

// Runs a handler on the worker and waits for its one reply.
template <typename R, ErrorReply E = ErrorReply::apiError>
Reply call(const std::type_identity_t<std::function<void(Core&, Call<R, E>)>>& run)
{
    const std::int64_t port = openPort();
    onWorker([&run, port] { run(Core::instance(), Call<R, E>(port)); });
    EXPECT_TRUE(waitFor([port] { return !messagesOf(port).empty(); })) << "no reply";
    const std::vector<Posted> replies = messagesOf(port);
    EXPECT_EQ(replies.size(), 1u);
    return replies.empty() ? Reply{} : Reply{replies.front().bytes, replies.front().place};
}

template <typename T>
StreamSink<T> sinkOn(std::int64_t port)
{
    cfwire::WireSerializer w;
    w.writeString(std::to_string(port));
    const auto bytes = w.release();
    cfwire::WireDeserializer reader(bytes.data, bytes.length);
    StreamSink<T> sink(reader);
    std::free(bytes.data);
    return sink;
}

// Writes a short WAV as the recording of `meetingId` in the open account.
void createRecording(const std::string& meetingId, std::int64_t durationMs);
// The open account's recordings, as listRecordings answers.
std::vector<RecordingInfo> listedRecordings();

} // namespace cfcore::test
