// The shared speakers state: loading, naming by id, and the per-account
// reset.

#include "features/speakers/logic/speakers_controller.h"

#include <optional>

#include <gmock/gmock.h>

#include <QSet>

#include "core/providers/per_account_providers.h"
#include "platform/state/provider_container.h"

namespace cf {
namespace {

// The three entries cover each label form: no label, a non-empty name, and an empty string, which
// the value test below shows is a label in its own right.
const SpeakerEntry kFirst{0, std::nullopt};
const SpeakerEntry kNamed{1, QStringLiteral("王总")};
const SpeakerEntry kThird{2, QString()};

// Fixture that counts every stateChanged emission, so each test can check how many times a change
// was published.
class SpeakersControllerTest : public testing::Test {
protected:
    SpeakersControllerTest()
    {
        // Connected in the constructor so the count includes the first load onward.
        QObject::connect(&m_controller, &ControllerBase::stateChanged, [this] { ++m_published; });
    }

    SpeakersController m_controller;
    int m_published = 0;
};

TEST_F(SpeakersControllerTest, StartsEmptyAndLoadHoldsExactlyTheEntries)
{
    EXPECT_TRUE(m_controller.state().speakers.isEmpty());
    // load takes the list as given, so the order here is deliberately not sorted by id.
    m_controller.load({kNamed, kFirst, kThird});
    EXPECT_EQ(m_controller.state().speakers, (QList<SpeakerEntry>{kNamed, kFirst, kThird})) << "the loaded order";
    m_controller.load({});
    EXPECT_TRUE(m_controller.state().speakers.isEmpty());
    // One publication per load: the first fills the list and the second empties it.
    EXPECT_EQ(m_published, 2);
}

// One row of the setLabel table: the id to name, the new label (nullopt clears it) and the whole
// list expected afterwards.
struct SetLabelCase {
    const char* name;
    int speakerId;
    std::optional<QString> label;
    QList<SpeakerEntry> expected;
};

// Lets gtest print the case name in messages instead of the struct's raw bytes.
void PrintTo(const SetLabelCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpeakersSetLabelTest : public SpeakersControllerTest, public testing::WithParamInterface<SetLabelCase> {};

TEST_P(SpeakersSetLabelTest, ReplacesOnlyThatId)
{
    const SetLabelCase& c = GetParam();
    // Id 1 is listed twice, once named and once not, so the table can show setLabel reaches every
    // entry of an id and keeps positions.
    m_controller.load({kFirst, kNamed, kThird, SpeakerEntry{1, std::nullopt}});
    // Snapshot used to derive the expected count: a call that leaves the state equal must publish
    // nothing, and a call that changes it must publish once.
    const SpeakersViewState before = m_controller.state();
    // Reset after load so only setLabel's publication is counted; for id 7 nothing matches, the
    // state stays equal and 0 is expected.
    m_published = 0;

    m_controller.setLabel(c.speakerId, c.label);

    EXPECT_EQ(m_controller.state().speakers, c.expected);
    EXPECT_EQ(m_published, m_controller.state() == before ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakersSetLabelTest,
    testing::Values(
        SetLabelCase{"NamesAnUnnamedSpeaker", 0, QStringLiteral("小明"),
                     {{0, QStringLiteral("小明")}, kNamed, kThird, {1, std::nullopt}}},
        // Every entry of the id, also a duplicate the core listed twice.
        SetLabelCase{"ClearsEveryEntryOfTheId", 1, std::nullopt,
                     {kFirst, {1, std::nullopt}, kThird, {1, std::nullopt}}},
        SetLabelCase{"UnlistedIdChangesNothing", 7, QStringLiteral("李四"),
                     {kFirst, kNamed, kThird, {1, std::nullopt}}},
        SetLabelCase{"TheUnidentifiedSpeakerIsNotListed", -1, QStringLiteral("李四"),
                     {kFirst, kNamed, kThird, {1, std::nullopt}}}),
    [](const testing::TestParamInfo<SetLabelCase>& param) { return std::string(param.param.name); });

TEST(SpeakerEntryTest, ValueSemanticsAndTextForms)
{
    // fromSpeaker copies the id and label into the entry.
    EXPECT_EQ(SpeakerEntry::fromSpeaker(Speaker{3, QStringLiteral("m"), QStringLiteral("王总")}),
              (SpeakerEntry{3, QStringLiteral("王总")}))
        << "the meeting id is not kept";
    EXPECT_NE((SpeakerEntry{3, QString()}), (SpeakerEntry{3, std::nullopt})) << "an empty label is a label";
    EXPECT_EQ(qHash(SpeakerEntry{3, QStringLiteral("a")}), qHash(SpeakerEntry{3, QStringLiteral("a")}));
    // Four values, two of them equal, so the set holds three.
    const QSet<SpeakerEntry> distinct{{3, QStringLiteral("a")}, {3, QStringLiteral("a")}, {3, std::nullopt}, {4, QStringLiteral("a")}};
    EXPECT_EQ(distinct.size(), 3);
    EXPECT_EQ((SpeakerEntry{3, QStringLiteral("王总")}).toString(), QStringLiteral("SpeakerEntry(speakerId: 3, label: 王总)"));
    // A missing label prints as null, and entries print in list order.
    EXPECT_EQ((SpeakersViewState{{{0, std::nullopt}, {1, QStringLiteral("甲")}}}).toString(),
              QStringLiteral("SpeakersViewState(speakers: [SpeakerEntry(speakerId: 0, label: null), "
                             "SpeakerEntry(speakerId: 1, label: 甲)])"));
}

// The per-account reset must leave the shared speakers provider empty for whoever reads it next.
TEST(SpeakersControllerProviderTest, TheAccountResetEmptiesIt)
{
    ProviderContainer container;
    // controller() reaches the live instance, so this load lands in the state that read() sees
    // afterwards.
    container.controller(speakersControllerProvider)->load({kNamed});
    invalidatePerAccount(container.ref());
    EXPECT_TRUE(container.read(speakersControllerProvider).speakers.isEmpty());
}

} // namespace
} // namespace cf
