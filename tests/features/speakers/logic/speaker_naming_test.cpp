// The one naming step behind every screen that names speakers: a name the
// core has stored goes to the speakers' state only while the screen still
// lists the meeting it was given for; a failure is told whatever the screen
// lists by then; an answer after the screen has gone is dropped.

#include "features/speakers/logic/speaker_naming.h"

#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors/cf_exception.h"
#include "core/ready_tasks.h"

namespace cf {
namespace {

using test::Gate;
using test::GateAwaiter;

const QString kMeeting = QStringLiteral("m-1");
const QString kOtherMeeting = QStringLiteral("m-2");

QCoro::Task<Result<void>> answerWhenReleased(std::shared_ptr<Gate> gate, bool fails)
{
    co_await GateAwaiter{*gate};
    if (fails)
        co_return Fail(CfException(CfErrorCode::networkError, QStringLiteral("offline")));
    co_return Success<void>{};
}

// A screen whose core answers when the test releases it.
class GatedNaming final : public SpeakerNaming {
public:
    std::optional<QString> listed = kMeeting;
    bool fails = false;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::vector<QString> asked;
    std::vector<std::pair<int, std::optional<QString>>> stored;

protected:
    std::optional<QString> listedMeeting() const override { return listed; }
    QCoro::Task<Result<void>> storeLabel(QString meetingId, int, std::optional<QString>) override
    {
        asked.push_back(meetingId);
        return answerWhenReleased(gate, fails);
    }
    void labelStored(int speakerId, const std::optional<QString>& label) override { stored.emplace_back(speakerId, label); }
};

// Awaits `task` into `out`, so that the test can release the core between.
QCoro::Task<void> outcomeInto(QCoro::Task<SpeakerLabelOutcome> task, std::optional<SpeakerLabelOutcome>& out)
{
    out = co_await std::move(task);
}

struct NamingCase {
    bool fails;
    bool meetingChanges;
    SpeakerLabelOutcome outcome;
    bool stored;
};

void PrintTo(const NamingCase& row, std::ostream* out)
{
    *out << (row.fails ? "failed" : "stored") << (row.meetingChanges ? " after another meeting was listed" : "");
}

class SpeakerNamingTest : public testing::TestWithParam<NamingCase> {};

TEST_P(SpeakerNamingTest, AStoredNameGoesOnlyToTheMeetingItWasGivenForAndAFailureIsTold)
{
    GatedNaming naming;
    naming.fails = GetParam().fails;
    std::optional<SpeakerLabelOutcome> outcome;
    QCoro::Task<void> driver = outcomeInto(naming.save(2, QStringLiteral(" 王总 ")), outcome);
    if (GetParam().meetingChanges)
        naming.listed = kOtherMeeting;
    naming.gate->release();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, GetParam().outcome);
    EXPECT_EQ(naming.asked, std::vector<QString>{kMeeting});
    using Stored = std::vector<std::pair<int, std::optional<QString>>>;
    const Stored expected = GetParam().stored ? Stored{{2, QStringLiteral("王总")}} : Stored{};
    EXPECT_EQ(naming.stored, expected);
}

const QString kOffline = CfException(CfErrorCode::networkError, QStringLiteral("offline")).userMessage();

INSTANTIATE_TEST_SUITE_P(Answers, SpeakerNamingTest,
                         testing::Values(NamingCase{false, false, {true, {}}, true},
                                         NamingCase{false, true, {}, false},
                                         NamingCase{true, false, {false, kOffline}, false},
                                         NamingCase{true, true, {false, kOffline}, false}));

TEST(SpeakerNamingGuardTest, NothingIsAskedWithoutAMeetingAndAnAnswerAfterTheScreenHasGoneIsDropped)
{
    auto naming = std::make_unique<GatedNaming>();
    naming->listed = std::nullopt;
    std::optional<SpeakerLabelOutcome> outcome;
    QCoro::Task<void> idle = outcomeInto(naming->deleteLabel(1), outcome);
    EXPECT_EQ(outcome, SpeakerLabelOutcome{});
    EXPECT_TRUE(naming->asked.empty());

    naming->listed = kMeeting;
    naming->fails = true;
    const std::shared_ptr<Gate> gate = naming->gate;
    outcome.reset();
    QCoro::Task<void> driver = outcomeInto(naming->deleteLabel(1), outcome);
    naming.reset();
    gate->release();
    EXPECT_EQ(outcome, SpeakerLabelOutcome{});
}

} // namespace
} // namespace cf
