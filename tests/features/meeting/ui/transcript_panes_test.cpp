// The live transcript panes over a scripted core: following the newest
// line, the "回到底部" button, speaker prefixes and colours, the star with
// its hover, tooltips and rollback, and the draft strip.

#include "features/meeting/ui/draft_pane.h"
#include "features/meeting/ui/final_pane.h"

#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "core/services/transcript_service.h"
#include "core/session/meeting_controller.h"
#include "features/meeting/logic/draft_list_model.h"
#include "features/meeting/logic/fake_meeting_page_host.h"
#include "features/meeting/logic/meeting_page_controller.h"
#include "features/meeting/ui/draft_pane_view.h"
#include "features/meeting/ui/final_pane_view.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/transcript/logic/final_list_model.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/transcript_pane_style.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::Gate;
using test::GateAwaiter;
using test::waitUntil;
using testing::_;
using testing::Contains;

const QString kMeeting = QStringLiteral("5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69");
// Long enough that thirty of these rows overflow the 480x420 window by more than 300 px of scroll
// range, which fillPane asserts before any test relies on it.
const QString kLongText = QStringLiteral("我们先确认一下本季度的目标，然后讨论上线时间和测试安排，客户反馈的问题需要在下周之前给出答复。");

// Every final starts at 1'000 ms and ends at 2'000 ms; the prefix test expects that start to show
// as the timestamp "00:01".
TranscriptUpdate finalOf(const QString& id, const QString& text, int speaker = 0)
{
    return {TranscriptKind::final_, id, speaker, text, 1'000, 2'000};
}

// Drafts always carry speaker 0 and the same fixed timing, so only the id and the text vary
// between them.
TranscriptUpdate draftOf(const QString& id, const QString& text)
{
    return {TranscriptKind::draft, id, 0, text, 1'000, 2'000};
}

// Suspends until the test releases the gate and then throws, so a test can inspect the optimistic
// state while the save is still pending, before the failure arrives.
QCoro::Task<void> gatedFailure(std::shared_ptr<Gate> gate)
{
    co_await GateAwaiter{*gate};
    throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
}

// Delivers the event synchronously through sendEvent, so hover state is updated as soon as this
// returns. Buttons are reported as held only on a press; moves and releases carry none. The
// position is in target coordinates, and the global position is derived from it with mapToGlobal.
void sendMouse(QWidget* target, QEvent::Type type, QPoint position, Qt::MouseButton button = Qt::NoButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

class TranscriptPanesTest : public testing::Test {
protected:
    // Members are destroyed in reverse order of declaration, so m_window and the panes it owns go
    // before m_logic and m_container. The panes therefore never outlive the controller and the
    // services their callbacks reach.
    TranscriptPanesTest()
    {
        // Both overrides are installed before anything reads the providers, so the page
        // controller's services and the panes' feeds all talk to the mock ports.
        m_container.overrideWith(meetingServiceProvider, [this](Ref) -> std::shared_ptr<const MeetingService> {
            return std::make_shared<MeetingService>(m_meetingsPort, m_transcriptPort, nullptr);
        });
        m_container.overrideWith(transcriptServiceProvider, [this](Ref) -> std::shared_ptr<const TranscriptService> {
            return std::make_shared<TranscriptService>(m_meetingsPort, m_transcriptPort);
        });
        // The scroll expectations depend on this size: row heights, and therefore the scroll
        // range, come from this width and height.
        m_window.resize(480, 420);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        // The page's controller saves the star, over the services of this
        // container.
        MeetingPageServices services;
        services.transcriptService = m_container.read(transcriptServiceProvider);
        services.meeting = m_container.controller(meetingControllerProvider);
        services.transcript = m_container.controller(transcriptControllerProvider);
        m_logic = std::make_unique<MeetingPageController>(std::move(services), MeetingEntry(MeetingEntryEditDraft{}),
                                                          m_pageHost);
        // A star press runs this callback into the page controller, which saves through the
        // container's transcript service to the mock port. This is the path the star tests put
        // expectations on.
        m_finalPane = new FinalPane(
            composeLiveMeetingFeeds(m_container),
            [this](QString segmentId) { return m_logic->toggleKey(std::move(segmentId)); }, &m_window);
        // Both panes are composed from the same container, so they observe the same transcript
        // controller that the tests drive through transcript().
        m_draftPane = new DraftPane(composeLiveMeetingFeeds(m_container), &m_window);
        // A fixed 80 px strip overflows after a few long drafts, which the draft-follow test needs
        // in order to get a nonzero scroll range.
        m_draftPane->setFixedHeight(80);
        layout->addWidget(m_finalPane, 1);
        layout->addWidget(m_draftPane);
        m_host = new AppSnackBarHost(&m_window);
        m_window.show();
        // Settling before the recorder is connected keeps scroll changes from the initial layout
        // out of m_scrolls.
        settle();
        // Every value change is recorded. A single entry means the list jumped straight to the
        // bottom, while an animation produces several.
        QObject::connect(bar(), &QScrollBar::valueChanged, &m_window, [this](int value) { m_scrolls.push_back(value); });
    }

    std::shared_ptr<TranscriptController> transcript() { return m_container.controller(transcriptControllerProvider); }

    // Ids run from s<from> to s<from+count-1>; for example, addFinals(2, 30) appends s30 and s31.
    // New ids add rows, and a reused id replaces a row in place.
    void addFinals(int count, int from = 0)
    {
        for (int i = from; i < from + count; ++i)
            transcript()->applyFinal(finalOf(QStringLiteral("s%1").arg(i), kLongText));
    }

    // Queued work done, new rows laid out.
    void settle()
    {
        // This is a fixed three rounds rather than a wait. Anything that needs timers, such as the
        // scroll animation, is left to settleAnimations.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    // Past the scroll animation: the queued scroll starts it, then it runs
    // to its end.
    void settleAnimations()
    {
        test::drainEvents();
        // This is an EXPECT, not an ASSERT, so an animation that never stops fails the test but
        // lets the remaining checks run.
        EXPECT_TRUE(waitUntil([&] { return !m_finalPane->isScrollAnimating(); }));
        settle();
    }

    QScrollBar* bar() const { return m_finalPane->listView()->verticalScrollBar(); }
    FinalPaneView* finalView() const { return m_finalPane->listView(); }
    // Looked up by object name. Callers dereference the result directly, so the button must exist
    // from construction onward.
    QWidget* scrollButton() const { return m_finalPane->findChild<QWidget*>(QStringLiteral("final-scroll-to-bottom")); }

    // Starts with a screenful of lines, at the bottom.
    void fillPane()
    {
        // An ASSERT failing in this helper only returns from the helper, so callers keep running
        // after a failed fill.
        addFinals(30);
        settle();
        settleAnimations();
        ASSERT_GT(bar()->maximum(), 300);
        ASSERT_EQ(bar()->value(), bar()->maximum());
        // Cleared so that each test sees only the scrolls its own actions cause.
        m_scrolls.clear();
    }

    void userScrollsUp()
    {
        // One page step up. The tests rely on it taking the list farther than the 100 px following
        // threshold.
        bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        settle();
    }

    // Final rows are keyed with a "final-" prefix; for example, segment "s0" maps to the key
    // "final-s0".
    QModelIndex finalIndex(const QString& id) const { return finalView()->indexForKey(QStringLiteral("final-") + id); }

    QString snackText() const
    {
        // Returns an empty string when no snack bar is showing, which is how the success case
        // asserts that no error appeared.
        return m_host->currentSnackBar() ? m_host->currentSnackBar()->message() : QString();
    }

    // Captures log output; the tests read only the "final_pane" lines.
    test::LogCapture m_log;
    // NiceMock keeps port calls without an expectation from producing warnings. Only the star
    // tests set expectations.
    std::shared_ptr<testing::NiceMock<MockMeetingsPort>> m_meetingsPort =
        std::make_shared<testing::NiceMock<MockMeetingsPort>>();
    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> m_transcriptPort =
        std::make_shared<testing::NiceMock<MockTranscriptPort>>();
    ProviderContainer m_container;
    test::FakeMeetingPageHost m_pageHost;
    std::unique_ptr<MeetingPageController> m_logic;
    QWidget m_window;
    FinalPane* m_finalPane = nullptr;
    DraftPane* m_draftPane = nullptr;
    AppSnackBarHost* m_host = nullptr;
    std::vector<int> m_scrolls;
};

TEST_F(TranscriptPanesTest, EmptyPanesShowTheirWaitingTexts)
{
    auto* finalEmpty = m_finalPane->findChild<QLabel*>(QStringLiteral("final-empty"));
    auto* draftEmpty = m_draftPane->findChild<QLabel*>(QStringLiteral("draft-empty"));
    ASSERT_NE(finalEmpty, nullptr);
    ASSERT_NE(draftEmpty, nullptr);
    // Before any line arrives, each pane shows its placeholder label, and the final list itself
    // stays hidden.
    EXPECT_TRUE(finalEmpty->isVisible());
    EXPECT_EQ(finalEmpty->text(), QStringLiteral("等待转写…"));
    EXPECT_EQ(finalEmpty->textFormat(), Qt::PlainText);
    EXPECT_TRUE(draftEmpty->isVisible());
    EXPECT_EQ(draftEmpty->text(), QStringLiteral("正在聆听，转写草稿将实时出现在这里…"));
    EXPECT_FALSE(scrollButton()->isVisible());
    EXPECT_FALSE(finalView()->isVisible());

    addFinals(1);
    transcript()->applyDraft(draftOf(QStringLiteral("d"), QStringLiteral("草稿")));
    settle();
    EXPECT_FALSE(finalEmpty->isVisible());
    EXPECT_FALSE(draftEmpty->isVisible());
    EXPECT_TRUE(finalIndex(QStringLiteral("s0")).isValid());
    EXPECT_FALSE(finalView()->rowRect(QStringLiteral("s0")).isEmpty());
    EXPECT_TRUE(m_draftPane->listView()->indexForKey(QStringLiteral("draft-d")).isValid());

    // One reset clears both the finals and the drafts, so both placeholders return.
    transcript()->reset();
    settle();
    EXPECT_TRUE(finalEmpty->isVisible());
    EXPECT_TRUE(draftEmpty->isVisible());
}

TEST_F(TranscriptPanesTest, TheFirstFillJumpsToTheBottomAndLaterFinalsAnimate)
{
    addFinals(30);
    settle();
    // One step straight to the bottom.
    ASSERT_FALSE(m_scrolls.empty());
    EXPECT_EQ(m_scrolls.size(), 1u);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_FALSE(m_finalPane->isScrollAnimating());
    m_scrolls.clear();

    // Adds s30, a new row rather than a replacement, so this time the bottom is reached through an
    // animation.
    addFinals(1, 30);
    settle();
    EXPECT_TRUE(m_finalPane->isScrollAnimating());
    settleAnimations();
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(TranscriptPanesTest, ALongTranscriptLoadedAtOnceEndsAtTheBottomAfterItsBatchedLayout)
{
    QList<TranscriptSegment> stored;
    // This is six hundred rows at one-second spacing, each lasting 900 ms, all handed over in a
    // single loadFinals call.
    for (int i = 0; i < 600; ++i)
        stored.append({QStringLiteral("s%1").arg(i), kMeeting, 0, kLongText, i * 1'000, i * 1'000 + 900,
                       SegmentSource::final_, 0});
    transcript()->loadFinals(stored);
    // Layout happens in batches, so this waits until the last row, index 599, has a rect and the
    // bar sits at its maximum.
    ASSERT_TRUE(waitUntil([&] {
        return finalView()->visualRect(finalView()->model()->index(599, 0)).isValid() && bar()->maximum() > 0 &&
               bar()->value() == bar()->maximum();
    })) << bar()->value() << " of " << bar()->maximum();
    // Waiting another 200 ms catches a late layout batch that would grow the range and leave the
    // bar short of the bottom.
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(m_finalPane->isFollowingBottom());
    EXPECT_FALSE(scrollButton()->isVisible());
}

TEST_F(TranscriptPanesTest, ANarrowerPaneStaysAtTheBottomWhileFollowing)
{
    fillPane();
    // A narrower pane makes the rows taller and the scroll range larger. A pane that is still
    // following must climb back to the new maximum.
    m_window.resize(360, 420);
    settle();
    ASSERT_TRUE(waitUntil([&] { return bar()->value() == bar()->maximum(); }));
    test::spinFor(std::chrono::milliseconds(200));
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(m_finalPane->isFollowingBottom());
}

TEST_F(TranscriptPanesTest, EmptyingThePaneMakesTheNextFirstLineJumpAgain)
{
    fillPane();
    // Emptying the pane resets the first-fill state, so the next batch, s100 to s129, jumps once
    // again instead of animating.
    transcript()->reset();
    settle();
    m_scrolls.clear();

    addFinals(30, 100);
    settle();
    EXPECT_EQ(m_scrolls.size(), 1u);
    EXPECT_EQ(bar()->value(), bar()->maximum());
}

TEST_F(TranscriptPanesTest, ScrollingUpStopsFollowingUntilTheListIsBackNearTheBottom)
{
    fillPane();
    userScrollsUp();
    EXPECT_FALSE(m_finalPane->isFollowingBottom());
    EXPECT_TRUE(scrollButton()->isVisible());
    // The position at the moment of detaching; new finals must leave it unchanged.
    const int detachedAt = bar()->value();

    addFinals(2, 30);
    settle();
    settleAnimations();
    EXPECT_EQ(bar()->value(), detachedAt) << "new finals do not move a detached list";
    EXPECT_FALSE(m_finalPane->isScrollAnimating());

    // Back within 100 px by any means, without the button.
    bar()->setValue(bar()->maximum() - 60);
    settle();
    EXPECT_TRUE(m_finalPane->isFollowingBottom());
    EXPECT_FALSE(scrollButton()->isVisible());
}

TEST_F(TranscriptPanesTest, ScrollingWithinOneHundredPixelsKeepsFollowing)
{
    fillPane();
    // A single step stays under the 100 px threshold, which the next line asserts, so following
    // continues.
    bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    settle();
    ASSERT_LT(bar()->maximum() - bar()->value(), 100);
    EXPECT_TRUE(m_finalPane->isFollowingBottom());
    EXPECT_FALSE(scrollButton()->isVisible());
}

TEST_F(TranscriptPanesTest, TheButtonScrollsBackToTheBottomAndFollowsAgain)
{
    fillPane();
    userScrollsUp();
    ASSERT_TRUE(scrollButton()->isVisible());
    auto* button = qobject_cast<QPushButton*>(scrollButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("回到底部"));
    EXPECT_FALSE(button->icon().isNull());

    // The click starts the animation synchronously, so the next line checks it without settling
    // first.
    button->click();
    EXPECT_TRUE(m_finalPane->isScrollAnimating());
    settleAnimations();
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(m_finalPane->isFollowingBottom());
    EXPECT_FALSE(scrollButton()->isVisible());
}

TEST_F(TranscriptPanesTest, AFinalReplacedInPlaceKeepsTheCountAndDoesNotScroll)
{
    fillPane();
    const int rows = m_finalPane->model()->rowCount();
    // The text keeps the same length and only its last character changes to "！". Because the id
    // s29 is reused, the row is updated in place.
    transcript()->applyFinal(finalOf(QStringLiteral("s29"), kLongText.left(kLongText.size() - 1) + QStringLiteral("！")));
    settle();
    settleAnimations();
    EXPECT_EQ(m_finalPane->model()->rowCount(), rows);
    EXPECT_TRUE(m_scrolls.empty());
    EXPECT_EQ(finalIndex(QStringLiteral("s29")).data(FinalListModel::TextRole).toString().right(1), QStringLiteral("！"));
}

// name becomes the test's suffix. A label of nullopt means no speaker names are loaded. colour is
// the ARGB value expected on the prefix's text range.
struct PrefixCase {
    const char* name;
    int speakerId;
    std::optional<QString> label;
    QString prefix;
    quint32 colour;
};

class FinalPrefixTest : public TranscriptPanesTest, public testing::WithParamInterface<PrefixCase> {};

TEST_P(FinalPrefixTest, ShowsTheSpeakerPrefixInTheSpeakersColour)
{
    const PrefixCase& c = GetParam();
    // Only the named case loads a speaker table. The other cases use the numbered or unknown
    // default.
    if (c.label)
        m_container.controller(speakersControllerProvider)->load({{c.speakerId, c.label}});
    transcript()->applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("你好"), c.speakerId));
    settle();

    const QModelIndex index = finalIndex(QStringLiteral("a"));
    const QString prefix = index.data(FinalListModel::PrefixRole).toString();
    EXPECT_EQ(prefix, c.prefix);
    const QString timestamp = index.data(FinalListModel::TimestampRole).toString();
    EXPECT_EQ(timestamp, QStringLiteral("00:01"));
    // The three ranges cover the timestamp, the prefix and the two-character text. With "00:01",
    // the prefix range starts at 5 + 1 = 6.
    const QList<QTextLayout::FormatRange> formats =
        finalLineFormats(static_cast<int>(timestamp.size()) + 1, static_cast<int>(prefix.size()) + 1, 2, c.speakerId);
    ASSERT_EQ(formats.size(), 3);
    EXPECT_EQ(formats.at(1).start, timestamp.size() + 1);
    EXPECT_EQ(formats.at(1).format.foreground().color(), argb(c.colour));
    EXPECT_EQ(formats.at(1).format.fontWeight(), QFont::DemiBold);
    // The timestamp range uses the theme's secondary text colour no matter which speaker is shown.
    EXPECT_EQ(formats.at(0).format.foreground().color(), AppDesignTokens::of().textSecondary);
}

INSTANTIATE_TEST_SUITE_P(
    Speakers, FinalPrefixTest,
    testing::Values(PrefixCase{"Unknown", -1, std::nullopt, QStringLiteral("[未知发言人]"), 0xFF9C4DACu},
                    PrefixCase{"First", 0, std::nullopt, QStringLiteral("[发言人 1]"), 0xFF2E7D4Fu},
                    PrefixCase{"SixthTakesTheFirstColour", 5, std::nullopt, QStringLiteral("[发言人 6]"), 0xFF2E7D4Fu},
                    PrefixCase{"NamedWithoutBrackets", 2, QStringLiteral("王总"), QStringLiteral("王总"), 0xFFB45F0Eu}),
    [](const testing::TestParamInfo<PrefixCase>& row) { return std::string(row.param.name); });

TEST_F(TranscriptPanesTest, NamingASpeakerLaterRenamesItsShownLines)
{
    transcript()->applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("你好"), 1));
    settle();
    // Loading the name after the line is already shown must update that line's prefix without the
    // segment being sent again.
    m_container.controller(speakersControllerProvider)->load({{1, QStringLiteral("小明")}});
    settle();
    EXPECT_EQ(finalIndex(QStringLiteral("a")).data(FinalListModel::PrefixRole).toString(), QStringLiteral("小明"));
}

TEST(FinalFlashTest, OnlyLinesThatArrivedLiveFlashFromAmberToTheirRestingColour)
{
    const QColor flash = withOpacity(argb(0xFFFFC107), 0.30);
    // The first flag set gives a resting tint at 12% opacity whatever the progress. The second
    // flag set gives a flash that starts at 30% and fades to the resting colour by progress 1.0.
    // With both flags clear, the background stays transparent.
    EXPECT_EQ(finalBackgroundAt(false, true, 0.0).rgba(), flash.rgba());
    EXPECT_EQ(finalBackgroundAt(false, true, 1.0).alpha(), 0);
    EXPECT_EQ(finalBackgroundAt(true, true, 1.0).rgba(), withOpacity(argb(0xFFFFC107), 0.12).rgba());
    EXPECT_EQ(finalBackgroundAt(true, false, 0.0).rgba(), withOpacity(argb(0xFFFFC107), 0.12).rgba());
    EXPECT_EQ(finalBackgroundAt(false, false, 0.0).alpha(), 0);
    const QColor half = finalBackgroundAt(false, true, 0.5);
    EXPECT_GT(half.alpha(), 0);
    EXPECT_LT(half.alpha(), flash.alpha());

    // Driven by the arrival time, so a row painted again later does not replay it.
    EXPECT_DOUBLE_EQ(animationProgress(1'000, 1'000, kFinalFlashMs), 0.0);
    EXPECT_DOUBLE_EQ(animationProgress(1'000, 1'100, kFinalFlashMs), 0.5);
    EXPECT_DOUBLE_EQ(animationProgress(1'000, 9'000, kFinalFlashMs), 1.0);
    // An arrival time of nullopt, as for rows that were loaded rather than received live, counts
    // as finished, so those rows never flash.
    EXPECT_DOUBLE_EQ(animationProgress(std::nullopt, 0, kFinalFlashMs), 1.0);
}

TEST_F(TranscriptPanesTest, TheStarOfAnUnstarredLineShowsOnlyUnderThePointer)
{
    transcript()->applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("你好")));
    transcript()->applyFinal(finalOf(QStringLiteral("b"), QStringLiteral("再见")));
    settle();
    QWidget* viewport = finalView()->viewport();
    EXPECT_FALSE(finalView()->isStarShown(QStringLiteral("a")));
    // An unstarred line shows no star and no tooltip until the pointer is over it.
    EXPECT_TRUE(finalView()->starToolTip(QStringLiteral("a")).isEmpty());

    sendMouse(viewport, QEvent::MouseMove, finalView()->rowRect(QStringLiteral("a")).center());
    EXPECT_TRUE(finalView()->isStarShown(QStringLiteral("a")));
    EXPECT_FALSE(finalView()->isStarShown(QStringLiteral("b")));
    EXPECT_EQ(finalView()->starToolTip(QStringLiteral("a")), QStringLiteral("标记为会议重点"));

    // Moving the pointer to b hides a's star, so at most one unstarred line shows a star at a
    // time.
    sendMouse(viewport, QEvent::MouseMove, finalView()->rowRect(QStringLiteral("b")).center());
    EXPECT_FALSE(finalView()->isStarShown(QStringLiteral("a")));

    // Leaving the viewport clears the hover, so b's star hides as well.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_FALSE(finalView()->isStarShown(QStringLiteral("b")));

    // Once keyed, the star shows without hover and its tooltip switches to the remove text. The
    // star has its own key, "final-key-b".
    transcript()->setKeyed(QStringLiteral("b"), true);
    settle();
    EXPECT_TRUE(finalView()->isStarShown(QStringLiteral("b")));
    EXPECT_EQ(finalView()->starToolTip(QStringLiteral("b")), QStringLiteral("取消重点标记"));
    EXPECT_EQ(finalIndex(QStringLiteral("b")).data(FinalListModel::StarKeyRole).toString(), QStringLiteral("final-key-b"));
}

TEST_F(TranscriptPanesTest, PressingTheStarSavesItInTheCurrentMeeting)
{
    // Without a current meeting the save is skipped; the StarringWithoutACurrentMeetingOnlyLogs
    // test checks that path.
    m_container.controller(meetingControllerProvider)->setCurrentRecording(kMeeting, true);
    transcript()->applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("你好")));
    settle();
    EXPECT_CALL(*m_transcriptPort, setSegmentKeyed(kMeeting, QStringLiteral("a"), true)).WillOnce([] { return test::readyVoid(); });

    QWidget* viewport = finalView()->viewport();
    // The pointer moves onto the star first, then presses and releases there. The star's rect is
    // hit-tested at the press position.
    const QPoint star = finalView()->starRect(QStringLiteral("a")).center();
    sendMouse(viewport, QEvent::MouseMove, star);
    sendMouse(viewport, QEvent::MouseButtonPress, star, Qt::LeftButton);
    sendMouse(viewport, QEvent::MouseButtonRelease, star, Qt::LeftButton);
    settle();

    EXPECT_TRUE(transcript()->state().keyedIds.contains(QStringLiteral("a")));
    EXPECT_TRUE(finalIndex(QStringLiteral("a")).data(FinalListModel::IsKeyRole).toBool());
    EXPECT_TRUE(snackText().isEmpty());
}

TEST_F(TranscriptPanesTest, AFailedSaveShowsTheStarThenTakesItBackWithAnError)
{
    m_container.controller(meetingControllerProvider)->setCurrentRecording(kMeeting, true);
    transcript()->applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("你好")));
    settle();
    auto gate = std::make_shared<Gate>();
    // The save blocks on the gate, so the pending state can be checked before the failure arrives.
    EXPECT_CALL(*m_transcriptPort, setSegmentKeyed(kMeeting, QStringLiteral("a"), true)).WillOnce([gate] { return gatedFailure(gate); });

    bool done = false;
    // A spawned coroutine keeps the toggle pending while the gate is closed. It writes to done by
    // reference, and done stays alive because the test waits for it below.
    spawn([](FinalPane* pane, bool& finished) -> QCoro::Task<void> {
        co_await pane->toggleKey(QStringLiteral("a"));
        finished = true;
    }(m_finalPane, done));
    settle();
    // Optimistic update: the star and the key flag show before the save has finished.
    EXPECT_TRUE(finalView()->isStarShown(QStringLiteral("a")));
    EXPECT_TRUE(finalIndex(QStringLiteral("a")).data(FinalListModel::IsKeyRole).toBool());

    gate->release();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    settle();
    // After the failure, the key is taken back out of the controller state and the view, and the
    // error snack bar appears.
    EXPECT_FALSE(transcript()->state().keyedIds.contains(QStringLiteral("a")));
    EXPECT_FALSE(finalView()->isStarShown(QStringLiteral("a")));
    EXPECT_EQ(snackText(), QStringLiteral("标记保存失败，请重试"));
    const std::vector<QString> lines = m_log.lines(QStringLiteral("final_pane"));
    // Exactly one line is logged per failed save, and it carries the error message.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("setSegmentKeyed 失败: "))) << lines.front().toStdString();
}

TEST_F(TranscriptPanesTest, StarringWithoutACurrentMeetingOnlyLogs)
{
    transcript()->applyFinal(finalOf(QStringLiteral("a"), QStringLiteral("你好")));
    settle();
    // Any call to the port fails the test. Without a recording meeting, the toggle must return
    // before saving.
    EXPECT_CALL(*m_transcriptPort, setSegmentKeyed(_, _, _)).Times(0);

    test::runTask(m_finalPane->toggleKey(QStringLiteral("a")));

    EXPECT_FALSE(transcript()->state().keyedIds.contains(QStringLiteral("a")));
    EXPECT_THAT(m_log.lines(QStringLiteral("final_pane")),
                Contains(QStringLiteral("WARN 星标跳过：无活跃会议（会议已结束，页面导航在途）")));
}

TEST_F(TranscriptPanesTest, AGrowingDraftKeepsTheDraftPaneAtTheBottom)
{
    for (int i = 0; i < 4; ++i)
        transcript()->applyDraft(draftOf(QStringLiteral("d%1").arg(i), kLongText));
    settle();
    QScrollBar* draftBar = m_draftPane->listView()->verticalScrollBar();
    ASSERT_GT(draftBar->maximum(), 0);
    EXPECT_EQ(draftBar->value(), draftBar->maximum());

    // Unlike the finals, the draft strip has no detached state. Even when moved to the top, growth
    // sends it back to the bottom.
    draftBar->setValue(0);
    const int before = draftBar->maximum();
    // Reusing id d3 replaces that draft, so the count stays at four while its text doubles.
    transcript()->applyDraft(draftOf(QStringLiteral("d3"), kLongText + kLongText));
    settle();
    EXPECT_GT(draftBar->maximum(), before);
    EXPECT_EQ(draftBar->value(), draftBar->maximum());
    // With four drafts and d3 now twice kLongText's length, the expected signature is 4 * 100'000
    // + 2 * kLongText.size().
    EXPECT_EQ(DraftPane::draftSignature(transcript()->state().drafts), 4 * 100'000 + 2 * kLongText.size());
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    // The filter only counts and returns false, so painting still happens normally.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

TEST_F(TranscriptPanesTest, ADraftUpdateRepaintsOnlyTheDraftStrip)
{
    fillPane();
    settle();
    PaintCounter finals(finalView()->viewport());
    PaintCounter drafts(m_draftPane->listView()->viewport());
    // The fill's last frames may still be on their way: count from the
    // moment the finals have stopped painting.
    ASSERT_TRUE(waitUntil([&] {
        // The wait succeeds only after a 50 ms window with no new paints in the finals viewport.
        const int before = finals.count;
        test::spinFor(std::chrono::milliseconds(50));
        return finals.count == before;
    }));
    finals.count = 0;

    for (int i = 0; i < 5; ++i) {
        // Each update reuses the id "d" and grows its text from 10 to 14 characters, so only the
        // one draft row changes.
        transcript()->applyDraft(draftOf(QStringLiteral("d"), kLongText.left(10 + i)));
        settle();
        test::drainEvents();
    }

    // Draft updates must not repaint the finals viewport, while the draft strip does get
    // repainted.
    EXPECT_EQ(finals.count, 0);
    EXPECT_GT(drafts.count, 0);
}

} // namespace
} // namespace cf
