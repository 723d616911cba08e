// Requests dispatched by area: each operation reaches its own area's
// handlers, and an area with none answers that the operation is missing.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "cfcore/generated/core_ops.h"
#include "support/core_calls.h"

namespace cfcore {
namespace {

using test::Reply;

class SwitchesOn final : public SettingsHandlers {
public:
    void statsEnabled(Call<bool> call, StatsEnabledArgs) override { call.ok(true); }
};

class NoMeetingId final : public MeetingsHandlers {
public:
    void generateMeetingId(Call<std::string, ErrorReply::generic> call, GenerateMeetingIdArgs) override
    {
        call.error("NO_ID", "none left");
    }
};

// Dispatches `functionId` (an operation whose only argument is the handle)
// and returns its one reply.
Reply dispatch(CoreAreas& areas, std::int32_t functionId)
{
    cfwire::WireSerializer w;
    w.writeU64(1);
    const auto bytes = w.release();
    cfwire::WireDeserializer reader(bytes.data, bytes.length);
    DecodedRequest request = decodeRequest(functionId, reader);
    std::free(bytes.data);
    const std::int64_t port = test::openPort();
    invokeHandler(areas, port, std::move(request));
    const std::vector<test::Posted> replies = test::messagesOf(port);
    EXPECT_EQ(replies.size(), 1u) << operationName(functionId);
    return replies.empty() ? Reply{} : Reply{replies.front().bytes, replies.front().place};
}

TEST(CoreAreas, EachOperationGoesToItsOwnAreaAndAMissingAreaAnswersNotAvailable)
{
    test::capturePostedMessages();
    SwitchesOn settings;
    NoMeetingId meetings;
    CoreAreas areas;
    areas.settings = &settings;
    areas.meetings = &meetings;

    EXPECT_TRUE(dispatch(areas, 81).value<bool>()); // statsEnabled
    EXPECT_EQ(dispatch(areas, 26).error().first, "NO_ID"); // generateMeetingId

    // cloudFeaturesEnabled: an area's operation its handlers leave alone;
    // clearAuth: an area without handlers.
    for (const std::int32_t functionId : {16, 15}) {
        const Reply reply = dispatch(areas, functionId);
        EXPECT_EQ(reply.action(), 1) << operationName(functionId);
        EXPECT_EQ(reply.error().first, "NOT_AVAILABLE") << operationName(functionId);
    }
}

} // namespace
} // namespace cfcore
