// The live panes' list models fed by the transcript controller: one row
// inserted per new final, one changed row per final replaced or starred,
// arrival times that survive replacement, speaker prefixes and the drafts.

#include "features/meeting/logic/draft_list_model.h"
#include "features/transcript/logic/final_list_model.h"

#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/transcript/transcript_controller.h"
#include "support/fake_clock.h"

namespace cf {
namespace {

// Returns a fake clock that has already been advanced by ms. FinalListModelTest starts at 1'000.
// DraftListModelTest uses a clock that was never advanced, which is why its first draft's arrival
// reads 0.
test::FakeClock startingAt(qint64 ms)
{
    test::FakeClock clock;
    clock.advance(std::chrono::milliseconds(ms));
    return clock;
}

using testing::ElementsAre;

// Every update carries the fixed pair 61'000 and 62'000. RowsAnswerTheirTextsAndWidgetKeys expects
// a timestamp of 01:01, which matches 61'000 ms read as one minute and one second. speaker
// defaults to 0, which the models show as speaker 1.
TranscriptUpdate update(TranscriptKind kind, const QString& id, const QString& text, int speaker = 0)
{
    return {kind, id, speaker, text, 61'000, 62'000};
}

// Builds a segment as if read from storage, under meeting "m1" with SegmentSource::final_. Such
// segments reach the model through loadFinals, not applyFinal, and the tests expect them to have
// no arrival time.
TranscriptSegment stored(const QString& id, const QString& text, int speaker = 0)
{
    return {id, QStringLiteral("m1"), speaker, text, 1'000, 2'000, SegmentSource::final_, 0};
}

// What the views hear of a model.
struct Notices {
    explicit Notices(QAbstractItemModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex&, int first, int last) { inserted.push_back({first, last}); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) { removed.push_back({first, last}); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& top, const QModelIndex& bottom) {
                             changed.push_back({top.row(), bottom.row()});
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { ++resets; });
    }
    // Assigns a new unconnected instance over this one, which empties the vectors and zeroes
    // resets. The connections made in the constructor capture this same object, so they keep
    // recording into it afterwards.
    void clear() { *this = Notices(); }

    std::vector<std::pair<int, int>> inserted;
    std::vector<std::pair<int, int>> removed;
    std::vector<std::pair<int, int>> changed;
    int resets = 0;

private:
    // Private so that only clear can build an instance without connections.
    Notices() = default;
};

// Drives a real TranscriptController and copies its finals into a FinalListModel on every sync.
// The model is only ever handed the whole list and must work out the row changes itself.
class FinalListModelTest : public testing::Test {
protected:
    FinalListModelTest() { m_model.setFinals(m_controller.state().finals); }

    void addFinal(const QString& id, const QString& text, int speaker = 0)
    {
        m_controller.applyFinal(update(TranscriptKind::final_, id, text, speaker));
        sync();
    }

    // Every test calls flush after setFinals and before it reads the notices or the rows.
    void sync()
    {
        m_model.setFinals(m_controller.state().finals);
        m_model.flush();
    }

    QVariant data(int row, int role) const { return m_model.index(row).data(role); }

    // The models read the time only: the tests set it where they need it.
    void setNow(qint64 ms) { m_time.advance(std::chrono::milliseconds(ms) - m_time.elapsed()); }

    // Declaration order matters here. m_model reads m_time's clock, so m_time must be built first,
    // and m_notices connects to m_model, so it must come after it.
    test::FakeClock m_time = startingAt(1'000);
    TranscriptController m_controller;
    FinalListModel m_model{nullptr, m_time.clock()};
    Notices m_notices{m_model};
};

// Each distinct id is appended, so the five calls give inserts at rows 0 through 4, one row per
// call, and no dataChanged.
TEST_F(FinalListModelTest, EachNewFinalIsOneInsertedRowAndNeverAReset)
{
    for (int i = 0; i < 5; ++i)
        addFinal(QStringLiteral("s%1").arg(i), QStringLiteral("第%1句").arg(i));

    EXPECT_EQ(m_model.rowCount(), 5);
    EXPECT_THAT(m_notices.inserted, ElementsAre(std::pair(0, 0), std::pair(1, 1), std::pair(2, 2), std::pair(3, 3),
                                                std::pair(4, 4)));
    EXPECT_EQ(m_notices.resets, 0);
    EXPECT_TRUE(m_notices.changed.empty());
}

// The clock moves 5'000 ms before id "a" is replaced. If the arrival were reset, ArrivedAtRole
// would read 6'000 instead of the 1'000 it read before. The clear means only the signals from the
// replacement are checked.
TEST_F(FinalListModelTest, AFinalReplacedInPlaceChangesOnlyItsRowAndKeepsItsArrival)
{
    addFinal(QStringLiteral("a"), QStringLiteral("大家好"));
    addFinal(QStringLiteral("b"), QStringLiteral("开始吧"));
    const QVariant arrived = data(0, FinalListModel::ArrivedAtRole);
    m_time.advance(std::chrono::milliseconds(5'000));
    m_notices.clear();

    addFinal(QStringLiteral("a"), QStringLiteral("大家好，我们开始"));

    EXPECT_EQ(m_model.rowCount(), 2);
    EXPECT_TRUE(m_notices.inserted.empty());
    EXPECT_THAT(m_notices.changed, ElementsAre(std::pair(0, 0)));
    EXPECT_EQ(m_notices.resets, 0);
    EXPECT_EQ(data(0, FinalListModel::TextRole).toString(), QStringLiteral("大家好，我们开始"));
    // The row does not flash again: its arrival is the first one.
    EXPECT_EQ(data(0, FinalListModel::ArrivedAtRole), arrived);
}

// toggleKeyed on "b" changes the key flag of row 1 only. Rows 0 and 2 must neither change nor
// report a change.
TEST_F(FinalListModelTest, StarringChangesOnlyThatRow)
{
    addFinal(QStringLiteral("a"), QStringLiteral("一"));
    addFinal(QStringLiteral("b"), QStringLiteral("二"));
    addFinal(QStringLiteral("c"), QStringLiteral("三"));
    m_notices.clear();

    m_controller.toggleKeyed(QStringLiteral("b"));
    sync();

    EXPECT_THAT(m_notices.changed, ElementsAre(std::pair(1, 1)));
    EXPECT_TRUE(data(1, FinalListModel::IsKeyRole).toBool());
    EXPECT_FALSE(data(0, FinalListModel::IsKeyRole).toBool());
    EXPECT_EQ(m_notices.resets, 0);
}

// A draft lives in the controller's drafts, not its finals, so syncing the finals after a draft
// must signal nothing.
TEST_F(FinalListModelTest, DraftUpdatesLeaveTheFinalsAlone)
{
    addFinal(QStringLiteral("a"), QStringLiteral("一"));
    m_notices.clear();

    m_controller.applyDraft(update(TranscriptKind::draft, QStringLiteral("b"), QStringLiteral("草稿")));
    sync();

    EXPECT_TRUE(m_notices.inserted.empty());
    EXPECT_TRUE(m_notices.changed.empty());
    EXPECT_EQ(m_notices.resets, 0);
}

// setNow(4'000) advances the clock by 4'000 minus the 1'000 already elapsed, and the new row reads
// arrival 4'000. After another 200 ms the row has been there exactly 200 ms and no longer counts
// as within 200, so the window excludes its bound.
TEST_F(FinalListModelTest, LiveLinesCarryTheirArrivalAndStoredLinesNone)
{
    m_controller.loadFinals({stored(QStringLiteral("old"), QStringLiteral("之前的"))});
    sync();
    setNow(4'000);
    addFinal(QStringLiteral("new"), QStringLiteral("刚到的"));

    EXPECT_FALSE(data(0, FinalListModel::ArrivedAtRole).isValid());
    EXPECT_FALSE(data(0, FinalListModel::JustReplacedRole).toBool());
    EXPECT_EQ(data(1, FinalListModel::ArrivedAtRole).toLongLong(), 4'000);
    EXPECT_TRUE(data(1, FinalListModel::JustReplacedRole).toBool());

    EXPECT_THAT(m_model.rowsArrivedWithin(200), ElementsAre(1));
    m_time.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(m_model.rowsArrivedWithin(200).isEmpty());
}

// loadFinals replaces the two live rows with three stored ones. After reset the model is empty,
// and it reports no recent arrivals, so no arrival times outlive their rows.
TEST_F(FinalListModelTest, AReloadOrAResetTakesTheNewListWhole)
{
    addFinal(QStringLiteral("a"), QStringLiteral("一"));
    addFinal(QStringLiteral("b"), QStringLiteral("二"));

    m_controller.loadFinals({stored(QStringLiteral("x"), QStringLiteral("甲")), stored(QStringLiteral("y"), QStringLiteral("乙")),
                             stored(QStringLiteral("z"), QStringLiteral("丙"))});
    sync();
    EXPECT_EQ(m_model.rowCount(), 3);
    EXPECT_EQ(data(2, FinalListModel::SegmentIdRole).toString(), QStringLiteral("z"));

    m_controller.reset();
    sync();
    EXPECT_EQ(m_model.rowCount(), 0);
    EXPECT_TRUE(m_model.rowsArrivedWithin(200).isEmpty());
}

// Speaker 2 is shown one-based. The widget and star keys add fixed prefixes to the segment id, and
// rowOfSegment answers -1 for an unknown id.
TEST_F(FinalListModelTest, RowsAnswerTheirTextsAndWidgetKeys)
{
    addFinal(QStringLiteral("seg-1"), QStringLiteral("你好"), 2);

    EXPECT_EQ(data(0, FinalListModel::TimestampRole).toString(), QStringLiteral("01:01"));
    EXPECT_EQ(data(0, FinalListModel::PrefixRole).toString(), QStringLiteral("[发言人 3]"));
    EXPECT_EQ(data(0, FinalListModel::WidgetKeyRole).toString(), QStringLiteral("final-seg-1"));
    EXPECT_EQ(data(0, FinalListModel::StarKeyRole).toString(), QStringLiteral("final-key-seg-1"));
    EXPECT_EQ(m_model.rowOfSegment(QStringLiteral("seg-1")), 0);
    EXPECT_EQ(m_model.rowOfSegment(QStringLiteral("other")), -1);
}

// Speaker 1's entry is nullopt, so its row keeps the default prefix and does not change. Speaker
// -1 gets the unknown-speaker prefix. Only rows 0 and 2 change, and each is reported as its own
// range, not as one range 0..2.
TEST_F(FinalListModelTest, NamingASpeakerChangesTheRowsOfThatSpeakerOnly)
{
    addFinal(QStringLiteral("a"), QStringLiteral("一"), 0);
    addFinal(QStringLiteral("b"), QStringLiteral("二"), 1);
    addFinal(QStringLiteral("c"), QStringLiteral("三"), 0);
    addFinal(QStringLiteral("d"), QStringLiteral("四"), -1);
    m_notices.clear();

    // A later entry of the same id wins.
    m_model.setSpeakerLabels(speakerLabelMap({{0, QStringLiteral("旧名")}, {1, std::nullopt}, {0, QStringLiteral("王总")}}));
    m_model.flush();

    EXPECT_THAT(m_notices.changed, ElementsAre(std::pair(0, 0), std::pair(2, 2)));
    EXPECT_EQ(data(0, FinalListModel::PrefixRole).toString(), QStringLiteral("王总"));
    EXPECT_EQ(data(1, FinalListModel::PrefixRole).toString(), QStringLiteral("[发言人 2]"));
    EXPECT_EQ(data(3, FinalListModel::PrefixRole).toString(), QStringLiteral("[未知发言人]"));
}

// The draft counterpart of FinalListModelTest. Its clock starts at 0, so the times in its test are
// absolute.
class DraftListModelTest : public testing::Test {
protected:
    void draft(const QString& id, const QString& text)
    {
        m_controller.applyDraft(update(TranscriptKind::draft, id, text));
        sync();
    }

    void sync()
    {
        m_model.setDrafts(m_controller.state().drafts);
        m_model.flush();
    }

    // Collects each row's text in row order, so the tests can check both content and ordering.
    QStringList texts() const
    {
        QStringList out;
        for (int row = 0; row < m_model.rowCount(); ++row)
            out.append(m_model.index(row).data(DraftListModel::TextRole).toString());
        return out;
    }

    void setNow(qint64 ms) { m_time.advance(std::chrono::milliseconds(ms) - m_time.elapsed()); }

    test::FakeClock m_time;
    TranscriptController m_controller;
    DraftListModel m_model{nullptr, m_time.clock()};
    Notices m_notices{m_model};
};

// Draft "a" arrives at 0, "b" at 100, and "a" is revised at 300. The revision changes row 0 in
// place and leaves its arrival at 0. When "a" becomes final, row 0 is removed, leaving "b". At
// 300, "b" has been there 200 ms, which is within 400. At 500 it has been there 400 ms, which is
// not.
TEST_F(DraftListModelTest, DraftsGrowInPlaceAndLeaveWhenTheyFinish)
{
    draft(QStringLiteral("a"), QStringLiteral("大"));
    setNow(100);
    draft(QStringLiteral("b"), QStringLiteral("我"));
    setNow(300);
    draft(QStringLiteral("a"), QStringLiteral("大家"));

    EXPECT_EQ(texts(), QStringList({QStringLiteral("大家"), QStringLiteral("我")}));
    EXPECT_THAT(m_notices.inserted, ElementsAre(std::pair(0, 0), std::pair(1, 1)));
    EXPECT_THAT(m_notices.changed, ElementsAre(std::pair(0, 0)));
    // A draft revised in place keeps fading in from its first appearance.
    EXPECT_EQ(m_model.index(0).data(DraftListModel::ArrivedAtRole).toLongLong(), 0);
    EXPECT_EQ(m_model.index(0).data(DraftListModel::WidgetKeyRole).toString(), QStringLiteral("draft-a"));

    m_controller.applyFinal(update(TranscriptKind::final_, QStringLiteral("a"), QStringLiteral("大家好")));
    sync();
    EXPECT_EQ(texts(), QStringList({QStringLiteral("我")}));
    EXPECT_THAT(m_notices.removed, ElementsAre(std::pair(0, 0)));
    EXPECT_EQ(m_notices.resets, 0);

    EXPECT_TRUE(m_model.hasArrivalsWithin(400));
    setNow(500);
    EXPECT_FALSE(m_model.hasArrivalsWithin(400));
}

} // namespace
} // namespace cf
