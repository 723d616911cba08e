// The transcript drawer over a scripted core that keeps its transcript:
// its views, the key-segment chips, inline editing with save-then-switch,
// find with the live count, replace-all and undo through the edit
// controller, hotwords, and the shortcuts against the keyboard focus.

#include "features/postmeeting/ui/transcript_drawer.h"

#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

#include "core/config/config_service.h"
#include "core/config/preferences_service.h"
#include "core/config/settings.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "support/run_task.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_service.h"
#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/postmeeting/ui/transcript_drawer_list.h"
#include "features/speakers/logic/speaker_service.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/terms/logic/hotword_service.h"
#include "native/api_error.h"
#include "native/generated/mock_hotwords_port.h"
#include "native/generated/mock_settings_port.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "ui/list/row_tool_tip.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

using testing::_;

// Every segment, gap, key and load in these tests uses this one meeting id, so the drawer and the
// scripted port always talk about the same meeting.
const QString kMeeting = QStringLiteral("m-1");

// Builds a one-second segment for kMeeting, so endMs is startMs + 1000; for example, startMs 10000
// gives 10000–11000. Speaker 0 is the default, and init passes -1 for a segment whose speaker the
// tests expect to show as unknown.
TranscriptSegment segment(const QString& id, qint64 startMs, const QString& text, int speaker = 0)
{
    TranscriptSegment s{};
    s.segmentId = id;
    s.meetingId = kMeeting;
    s.speakerId = speaker;
    s.text = text;
    s.startMs = startMs;
    s.endMs = startMs + 1000;
    return s;
}

} // namespace

// The fixture keeps the transcript in its own members and scripts the mocks to read and write
// them. Each test can then change the core's data, hold a call on a gate or make it fail, and
// check both what the drawer shows and what reached the port. init rebuilds all of this before
// every test.
class TranscriptDrawerTest final : public QObject {
    Q_OBJECT

private:
    // Holds every provider the drawer reads; cleanup deletes the window first so the drawer is
    // gone before the container it reads from.
    std::unique_ptr<ProviderContainer> m_container;
    // The core's areas the drawer reaches through its services.
    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> m_port;
    // NiceMock keeps the calls a test does not script from raising warnings; script() gives their
    // defaults.
    std::shared_ptr<testing::NiceMock<MockHotwordsPort>> m_hotwordsPort;
    // Stores no settings by default, so the recording preference starts unset until a test writes
    // it.
    std::shared_ptr<testing::NiceMock<MockSettingsPort>> m_settingsPort;
    // The top-level parent of the drawer and the snack bar host; deleting it in cleanup deletes
    // both.
    QPointer<QWidget> m_window;
    // Owned by m_window; bar() reads the snack bar it currently shows.
    AppSnackBarHost* m_host = nullptr;
    // Created by open() as a child of m_window, so it is null until a test opens the drawer.
    TranscriptDrawerView* m_drawer = nullptr;

    // The core's transcript.
    QList<TranscriptSegment> m_segments;
    // The gap runs from 5000 to 12000 ms; the tests expect its length, 7000 ms, to read as "7 秒"
    // and its row key to carry its start, 5000.
    QList<NetworkGap> m_gaps;
    // Empty unless a test stars segments before open(); a key whose segment id is not in the
    // transcript gets no chip.
    QList<KeySegment> m_keys;
    // When set, the next segment load throws an ApiError, which drives the drawer to its retry
    // view.
    bool m_segmentsFail = false;
    // When set, an update throws after it has been recorded, so a failed save still shows in
    // m_updates.
    bool m_updateFails = false;
    // When set, the matching scripted call waits until the test releases the gate, so the test can
    // look at the drawer while that call is running.
    std::shared_ptr<test::Gate> m_updateGate;
    std::shared_ptr<test::Gate> m_segmentsGate;
    std::shared_ptr<test::Gate> m_replaceGate;
    // When set, starring or unstarring fails with an ApiError instead of completing.
    bool m_keyFails = false;
    // Each update call as {segmentId, text}, pushed before any gate or failure, so calls that are
    // held or fail are counted too.
    std::vector<QStringList> m_updates;
    // The originals passed to each restore call; one entry per undo that reached the core.
    std::vector<QList<SegmentTextOriginal>> m_restores;
    // Each word sent as a user hotword correction.
    std::vector<QString> m_hotwords;

    // Serves the segment load: it waits on the gate if one is set, throws if the failure switch is
    // on, and otherwise returns the current segments.
    QCoro::Task<QList<TranscriptSegment>> finalSegments()
    {
        // The gate pointer is copied so the gate stays alive while the coroutine is suspended,
        // even if the member is reset.
        if (const std::shared_ptr<test::Gate> gate = m_segmentsGate)
            co_await test::GateAwaiter{*gate};
        if (m_segmentsFail)
            throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        // A copy: returning the member would move it out.
        co_return QList<TranscriptSegment>(m_segments);
    }

    // Stores the new text in the matching segment and returns 1, or returns 0 when no segment has
    // that id.
    QCoro::Task<std::uint32_t> updateSegment(QString segmentId, QString text)
    {
        m_updates.push_back({segmentId, text});
        if (const std::shared_ptr<test::Gate> gate = m_updateGate)
            co_await test::GateAwaiter{*gate};
        if (m_updateFails)
            throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
        // Writing into m_segments is what lets a reload after a save show the saved text.
        for (TranscriptSegment& s : m_segments) {
            if (s.segmentId == segmentId) {
                s.text = text;
                co_return 1U;
            }
        }
        co_return 0U;
    }

    // Replaces every occurrence of find in every segment and keeps each changed segment's previous
    // text for a later restore. For example, with find "你好" in "aaaa 你好", n is 1, the segment
    // becomes "aaaa " plus the replacement, and replacedCount ends at 1, the count the replace
    // test expects in its snack bar.
    ReplaceAllResult replaceAll(const QString& find, const QString& replacement)
    {
        ReplaceAllResult result{0, {}};
        for (TranscriptSegment& s : m_segments) {
            const auto n = static_cast<std::uint32_t>(s.text.count(find));
            // Segments without a match are left out of previousTexts, so an undo restores only the
            // segments that changed.
            if (n == 0)
                continue;
            result.previousTexts.append({s.segmentId, s.text});
            s.text.replace(find, replacement);
            result.replacedCount += n;
        }
        return result;
    }

    // The same replacement run as a task, held on m_replaceGate when a test needs the replace-all
    // to stay in progress.
    QCoro::Task<ReplaceAllResult> gatedReplaceAll(QString find, QString replacement)
    {
        if (const std::shared_ptr<test::Gate> gate = m_replaceGate)
            co_await test::GateAwaiter{*gate};
        co_return replaceAll(find, replacement);
    }

    // Sets the default behaviour of every port call the drawer makes; these defaults read the
    // fixture's members when called, so a change a test makes after script() still takes effect.
    void script()
    {
        ON_CALL(*m_port, getFinalSegments(_)).WillByDefault([this](const QString&) { return finalSegments(); });
        ON_CALL(*m_port, getNetworkGaps(_)).WillByDefault([this](const QString&) { return test::ready(m_gaps); });
        ON_CALL(*m_port, getKeySegments(_)).WillByDefault([this](const QString&) { return test::ready(m_keys); });
        // Speakers 0 and 1 exist with no names. Segment c's speaker -1 is not among them, which is
        // why its row is expected to show the unknown-speaker prefix.
        ON_CALL(*m_port, getSpeakers(_)).WillByDefault([](const QString&) {
            return test::ready(QList<Speaker>{{0, kMeeting, std::nullopt}, {1, kMeeting, std::nullopt}});
        });
        // Renaming a speaker succeeds without storing anything here.
        ON_CALL(*m_port, speakerLabel(_, _, _)).WillByDefault([](auto&&...) { return test::readyVoid(); });
        // Reads m_keyFails on each call, so a test can turn on failure after the drawer has
        // opened.
        ON_CALL(*m_port, setSegmentKeyed(_, _, _)).WillByDefault([this](auto&&...) {
            return m_keyFails ? test::failingVoid(ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline")))
                              : test::readyVoid();
        });
        ON_CALL(*m_port, transcriptUpdateSegment(_, _, _))
            .WillByDefault([this](const QString&, const QString& id, const QString& text) {
                return updateSegment(id, text);
            });
        ON_CALL(*m_port, transcriptReplaceAll(_, _, _))
            .WillByDefault([this](const QString&, const QString& find, const QString& replacement) {
                return gatedReplaceAll(find, replacement);
            });
        // Puts each original text back on the segment with the same id and returns how many
        // originals were passed.
        ON_CALL(*m_port, transcriptRestoreSegments(_, _))
            .WillByDefault([this](const QString&, const QList<SegmentTextOriginal>& originals) {
                m_restores.push_back(originals);
                for (const SegmentTextOriginal& original : originals) {
                    for (TranscriptSegment& s : m_segments) {
                        if (s.segmentId == original.segmentId)
                            s.text = original.previousText;
                    }
                }
                return test::ready(static_cast<std::uint32_t>(originals.size()));
            });
        // No stored config value, so settings read their defaults.
        ON_CALL(*m_settingsPort, configGet(_)).WillByDefault([](const QString&) { return test::ready(std::optional<QString>()); });
        ON_CALL(*m_settingsPort, configSet(_, _)).WillByDefault([](auto&&...) { return test::readyVoid(); });
        // Records the word so the hotword action of the replace snack bar can be checked.
        ON_CALL(*m_hotwordsPort, hotwordUserCorrect(_, _)).WillByDefault([this](const QString&, const QString& word) {
            m_hotwords.push_back(word);
            return test::readyVoid();
        });
    }

    // Processes events and deferred deletes three times, so work posted during one pass, such as a
    // resumed task or a widget scheduled for deletion, is handled in a later pass before the test
    // checks anything.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Creates the drawer inside the window, shows it and starts the controller's load after the
    // drawer exists; settle() then lets the load finish unless a gate holds it.
    void open(bool editable = true)
    {
        m_drawer = new TranscriptDrawerView(composeTranscriptDrawerSource(*m_container), kMeeting, editable, m_window);
        m_drawer->setGeometry(0, 0, 600, 700);
        m_window->show();
        spawn(m_container->controller(postMeetingTranscriptControllerProvider)->load(kMeeting));
        settle();
    }

    // Finds a descendant of the drawer by object name; it returns null when none exists, which the
    // tests use to check that a widget is absent.
    template <typename W>
    W* child(const QString& key) const
    {
        return m_drawer->findChild<W*>(key);
    }

    // A widget that does not exist counts as hidden; isVisibleTo checks against the window, so a
    // hidden ancestor also makes the result false.
    bool visible(const QString& key) const
    {
        auto* widget = child<QWidget>(key);
        return widget && widget->isVisibleTo(m_window);
    }

    // Reads the controller's state rather than m_segments, so it shows what the drawer's source
    // holds after a reload.
    QString textOf(const QString& segmentId) const
    {
        for (const TranscriptSegment& s : m_container->read(postMeetingTranscriptControllerProvider).segments) {
            if (s.segmentId == segmentId)
                return s.text;
        }
        return {};
    }

    // Clicks 30 px in from the row's left edge at half its height. The move comes first so the row
    // is hovered as it would be under a real pointer. A row with no geometry fails the test here.
    void tap(const QString& segmentId)
    {
        QWidget* viewport = m_drawer->listView()->viewport();
        const QRect row = m_drawer->listView()->rowRect(segmentId);
        QVERIFY2(!row.isEmpty(), qPrintable(segmentId));
        const QPoint at = row.topLeft() + QPoint(30, row.height() / 2);
        QTest::mouseMove(viewport, at);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        settle();
    }

    // One keystroke per character, as an input method commits them.
    static void type(QLineEdit* field, const QString& text)
    {
        // Inserting one character at a time makes the find count update after each character, not
        // only once for the whole string.
        field->setFocus();
        for (const QChar ch : text)
            field->insert(QString(ch));
        settle();
    }

    AppSnackBar* bar() const { return m_host->currentSnackBar(); }

private slots:
    // Runs before every test. It overrides each service with one built on the fresh mocks, resets
    // every switch, gate and record, and builds a 600×700 window with a snack bar host.
    void init()
    {
        m_container = std::make_unique<ProviderContainer>();
        m_port = std::make_shared<testing::NiceMock<MockTranscriptPort>>();
        m_hotwordsPort = std::make_shared<testing::NiceMock<MockHotwordsPort>>();
        m_settingsPort = std::make_shared<testing::NiceMock<MockSettingsPort>>();
        m_container->overrideWith(postMeetingTranscriptServiceProvider, [this](Ref) {
            return std::make_shared<const PostMeetingTranscriptService>(m_port);
        });
        m_container->overrideWith(meetingServiceProvider,
                                  [this](Ref) { return std::make_shared<const MeetingService>(nullptr, m_port, nullptr); });
        m_container->overrideWith(speakerServiceProvider,
                                  [this](Ref) { return std::make_shared<const SpeakerService>(m_port); });
        m_container->overrideWith(hotwordServiceProvider,
                                  [this](Ref) { return std::make_shared<const HotwordService>(m_hotwordsPort, nullptr, nullptr); });
        m_container->overrideWith(configServiceProvider,
                                  [this](Ref) { return std::make_shared<const ConfigService>(m_settingsPort); });
        // Three segments at 0, 10 and 20 seconds, for speakers 0, 1 and -1; the find and replace
        // tests derive their expected counts from these texts.
        m_segments = {segment(QStringLiteral("a"), 0, QStringLiteral("aaaa 你好")),
                      segment(QStringLiteral("b"), 10000, QStringLiteral("aaa AI ai"), 1),
                      segment(QStringLiteral("c"), 20000, QStringLiteral("结束"), -1)};
        m_gaps = {{kMeeting, 5000, 12000}};
        m_keys.clear();
        m_segmentsFail = m_updateFails = false;
        m_updateGate.reset();
        m_segmentsGate.reset();
        m_replaceGate.reset();
        m_keyFails = false;
        m_updates.clear();
        m_restores.clear();
        m_hotwords.clear();
        script();
        m_window = new QWidget;
        m_window->resize(600, 700);
        m_host = new AppSnackBarHost(m_window);
    }

    // The window is deleted before the container so no widget outlives the providers it reads.
    void cleanup()
    {
        delete m_window.data();
        m_container.reset();
    }

    // Steps one drawer through a failed load, an empty transcript, a held load and a finished
    // load, and checks which view each shows.
    void viewsFollowTheTranscriptState()
    {
        m_segmentsFail = true;
        open();
        QVERIFY(visible(QStringLiteral("transcript-retry")));
        QVERIFY(!visible(QStringLiteral("transcript-list")));

        m_segmentsFail = false;
        // m_gaps stays set here, so the empty view must appear even though the core still reports
        // a gap.
        m_segments.clear();
        child<QPushButton>(QStringLiteral("transcript-retry"))->click();
        settle();
        // Gaps alone show no list.
        QVERIFY(visible(QStringLiteral("transcript-empty")));
        QVERIFY(!visible(QStringLiteral("transcript-list")));

        m_segments = {segment(QStringLiteral("a"), 0, QStringLiteral("一"))};
        // The gate holds the reload so the loading view can be checked before the segments arrive.
        m_segmentsGate = std::make_shared<test::Gate>();
        spawn(m_container->controller(postMeetingTranscriptControllerProvider)->load(kMeeting));
        settle();
        QVERIFY(visible(QStringLiteral("transcript-loading")));
        // A turning circle, as on the other loading views, not a bar.
        auto* spinner = child<QWidget>(QStringLiteral("transcript-loading"));
        QCOMPARE(spinner->width(), spinner->height());
        m_segmentsGate->release();
        settle();
        QVERIFY(visible(QStringLiteral("transcript-list")));
        // Two rows: segment a at 0 ms, then the gap that starts at 5000 ms, keyed by its start.
        QCOMPARE(m_drawer->model()->rowCount(), 2);
        QCOMPARE(m_drawer->model()->index(1).data(TranscriptDrawerListModel::WidgetKeyRole).toString(),
                 QStringLiteral("postmeeting-network-gap-5000"));
    }

    // The rules between the find bar, the speaker panel, the key segments and
    // the list are light lines, not ones in the text colour.
    void rulesAreLight()
    {
        // Speakers and a key are loaded so the speaker panel and the key bar are both shown,
        // giving at least two visible horizontal rules to check.
        m_container->controller(speakersControllerProvider)->load({{0, std::nullopt}, {1, std::nullopt}});
        m_keys = {{kMeeting, QStringLiteral("a"), 0, 0, QStringLiteral("aaaa 你好")}};
        open();
        int rules = 0;
        for (const QFrame* frame : m_drawer->findChildren<QFrame*>()) {
            if (frame->frameShape() != QFrame::HLine || !frame->isVisibleTo(m_window))
                continue;
            ++rules;
            QVERIFY(frame->palette().color(frame->foregroundRole()) != frame->palette().color(QPalette::WindowText));
        }
        QVERIFY(rules >= 2);
    }

    void keySegmentChipsShowLoadedStarsAndScroll()
    {
        // Two hundred more segments, from 30 s in 1 s steps, make the list long enough to scroll;
        // x150 starts at 30000 + 150 × 1000 = 180000 ms, the time its key carries.
        for (int i = 0; i < 200; ++i)
            m_segments.append(segment(QStringLiteral("x%1").arg(i), 30000 + i * 1000, QStringLiteral("行 %1").arg(i)));
        // The "gone" key names no segment in the transcript, so the count reads 重点 1 and that key
        // has no chip.
        m_keys = {{kMeeting, QStringLiteral("x150"), 180000, 0, QStringLiteral("一二三四五六七八九十甲乙丙")},
                  {kMeeting, QStringLiteral("gone"), 0, 0, QStringLiteral("不在")}};
        open();
        QVERIFY(visible(QStringLiteral("postmeeting-key-segments-bar")));
        QCOMPARE(child<QLabel>(QStringLiteral("postmeeting-key-segments-count"))->text(), QStringLiteral("重点 1"));
        QVERIFY(!child<QPushButton>(QStringLiteral("postmeeting-key-chip-gone")));
        auto* chip = child<QPushButton>(QStringLiteral("postmeeting-key-chip-x150"));
        QVERIFY(chip);
        // The 13-character key text is cut to its first 12 characters followed by an ellipsis.
        QVERIFY(chip->text().endsWith(QStringLiteral("  一二三四五六七八九十甲乙…")));

        chip->click();
        settle();
        TranscriptDrawerList* list = m_drawer->listView();
        const QRect row = list->rowRect(QStringLiteral("x150"));
        QVERIFY(!row.isEmpty());
        // Clicking the chip scrolls its row so the row's top sits 30% of the way down the
        // viewport, within 2 px.
        const int target = static_cast<int>(list->viewport()->height() * 0.3);
        QVERIFY2(qAbs(row.top() - target) <= 2, qPrintable(QString::number(row.top())));

        // Unstarring the only shown key removes the bar.
        spawn(m_drawer->toggleKey(QStringLiteral("x150")));
        settle();
        QVERIFY(!visible(QStringLiteral("postmeeting-key-segments-bar")));
    }

    void rowsFollowSpeakerNamesHoverAndSettings()
    {
        open();
        const auto prefix = [this](const QString& segmentId) {
            const QModelIndex index = m_drawer->listView()->indexOfSegment(segmentId);
            return index.data(TranscriptDrawerListModel::PrefixRole).toString();
        };
        // Speaker 1 shows as 发言人 2, one higher than its id, and speaker -1 as the unknown speaker.
        QCOMPARE(prefix(QStringLiteral("b")), QStringLiteral("[发言人 2]"));
        QCOMPARE(prefix(QStringLiteral("c")), QStringLiteral("[未知发言人]"));

        // Naming a speaker in the drawer's panel renames its rows.
        auto* name = child<QLineEdit>(QStringLiteral("speaker-label-1-input"));
        QVERIFY(name);
        name->setText(QStringLiteral("王总"));
        child<QToolButton>(QStringLiteral("speaker-label-1-save"))->click();
        settle();
        QCOMPARE(prefix(QStringLiteral("b")), QStringLiteral("王总"));

        // The edit button and the star of an unstarred row show only under the pointer.
        TranscriptDrawerList* list = m_drawer->listView();
        // With no pointer over row a, the row has neither an edit button nor a star.
        QVERIFY(list->editRect(QStringLiteral("a")).isEmpty());
        QVERIFY(list->starRect(QStringLiteral("a")).isEmpty());
        QTest::mouseMove(list->viewport(), list->rowRect(QStringLiteral("a")).center());
        settle();
        QCOMPARE(list->hoveredSegmentId(), QStringLiteral("a"));
        QVERIFY(!list->editRect(QStringLiteral("a")).isEmpty());
        QVERIFY(!list->starRect(QStringLiteral("a")).isEmpty());
        // Only the hovered row gains them; row b stays without.
        QVERIFY(list->editRect(QStringLiteral("b")).isEmpty());

        // The gap tile's wording follows the recording setting.
        const QModelIndex gap = m_drawer->model()->index(1);
        QCOMPARE(gap.data(TranscriptDrawerListModel::GapMessageRole).toString(),
                 networkGapMessage(QStringLiteral("7 秒"), false));
        // Turning recording on changes the gap message without reopening the drawer.
        QVERIFY(test::runTask(m_container->read(preferencesServiceProvider)->write(settings::recordingEnabled, true))
                    .isSuccess());
        settle();
        QCOMPARE(gap.data(TranscriptDrawerListModel::GapMessageRole).toString(),
                 networkGapMessage(QStringLiteral("7 秒"), true));
    }

    // Covers closing an unchanged editor, a failed save that blocks the switch, a save that then
    // opens the tapped segment, and Esc.
    void editingSavesThenSwitches()
    {
        open();
        tap(QStringLiteral("a"));
        QCOMPARE(m_drawer->editingSegmentId(), std::optional<QString>(QStringLiteral("a")));
        QPlainTextEdit* field = m_drawer->editField();
        QVERIFY(field);
        QCOMPARE(field->objectName(), QStringLiteral("transcript-edit-field-a"));
        QCOMPARE(field->toPlainText(), QStringLiteral("aaaa 你好"));
        QVERIFY(field->hasFocus());

        // Unchanged: closes without a core call.
        child<QToolButton>(QStringLiteral("transcript-edit-save-a"))->click();
        settle();
        QVERIFY(!m_drawer->editingSegmentId());
        // Saving with the text unchanged sends no update at all.
        QVERIFY(m_updates.empty());

        // A failed save keeps the editor and its typed text.
        tap(QStringLiteral("a"));
        m_drawer->editField()->setPlainText(QStringLiteral("新的"));
        m_updateFails = true;
        // Tapping b with a changed editor on a saves a first; with the update failing, the drawer
        // stays on a.
        tap(QStringLiteral("b"));
        QCOMPARE(m_drawer->editingSegmentId(), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(m_drawer->editField()->toPlainText(), QStringLiteral("新的"));
        QVERIFY(bar() && bar()->type() == AppSnackBarType::error);
        QVERIFY(!m_drawer->isSwitching());

        // Saved: the other segment opens with its refreshed text.
        m_updateFails = false;
        // This text is changed only in the fake core, so b opening with it shows that the
        // transcript is reloaded after the save.
        m_segments[1].text = QStringLiteral("刷新后");
        tap(QStringLiteral("b"));
        QCOMPARE(textOf(QStringLiteral("a")), QStringLiteral("新的"));
        QCOMPARE(m_drawer->editingSegmentId(), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(m_drawer->editField()->toPlainText(), QStringLiteral("刷新后"));
        // One edit record: the failed save added none, the successful one added one.
        QCOMPARE(m_container->read(transcriptEditControllerProvider).records.size(), 1);

        // Esc in the field closes without saving.
        m_drawer->editField()->setPlainText(QStringLiteral("丢弃"));
        QTest::keyClick(m_drawer->editField(), Qt::Key_Escape);
        settle();
        QVERIFY(!m_drawer->editingSegmentId());
        QCOMPARE(textOf(QStringLiteral("b")), QStringLiteral("刷新后"));
    }

    // Typing reaches the opened editor at once, the caret after the text,
    // also when the second click of a double click lands on the editor that
    // the first one opened (on its field, or on the row's time and speaker).
    void aClickedLineOpensReadyForTyping_data()
    {
        // Six rows: one click or a double click, at 15%, 50% and 85% of the row's height.
        QTest::addColumn<bool>("twice");
        QTest::addColumn<int>("atPercent");
        for (const int at : {15, 50, 85}) {
            QTest::newRow(QByteArray("once at ") + QByteArray::number(at) + "%") << false << at;
            QTest::newRow(QByteArray("twice at ") + QByteArray::number(at) + "%") << true << at;
        }
    }

    void aClickedLineOpensReadyForTyping()
    {
        // The three heights hit the field, or the row's time and speaker, when the second click of
        // a double click arrives.
        QFETCH(bool, twice);
        QFETCH(int, atPercent);
        open();
        // Focus only goes to a widget in an active window, so the test waits for activation before
        // checking focusWidget.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
        TranscriptDrawerList* list = m_drawer->listView();
        const QRect row = list->rowRect(QStringLiteral("a"));
        // x = 60 inside the viewport, mapped into window coordinates because the clicks go through
        // the window handle and so through normal event delivery.
        const QPoint at = list->viewport()->mapTo(m_window, QPoint(60, row.top() + row.height() * atPercent / 100));
        QTest::mouseMove(m_window->windowHandle(), at);
        if (twice)
            QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, {}, at);
        else
            QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, at);
        settle();
        QPlainTextEdit* field = m_drawer->editField();
        QVERIFY(field);
        QCOMPARE(QApplication::focusWidget(), field);
        QVERIFY(field->textCursor().atEnd());
        QVERIFY(!field->textCursor().hasSelection());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
        // The typed character lands after the whole existing text, with nothing selected.
        QCOMPARE(field->toPlainText(), QStringLiteral("aaaa 你好!"));
    }

    // Typing one letter sends the rest of the text as it was: no-break
    // spaces, line separators and astral characters included.
    void anEditKeepsTheCharactersItDidNotTouch()
    {
        // No-break spaces, a line separator, an astral emoji and a combining accent, all of which
        // must come back unchanged.
        const QString kept = QStringLiteral("价格\u00A0100\u00A0元\u2028下一行 😀 e\u0301");
        m_segments[0].text = kept;
        open();
        tap(QStringLiteral("a"));
        QPlainTextEdit* field = m_drawer->editField();
        QVERIFY(field);
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("!"));
        child<QToolButton>(QStringLiteral("transcript-edit-save-a"))->click();
        settle();
        QCOMPARE(m_updates.size(), std::size_t{1});
        // The sent text must be exactly the original plus the one typed character.
        QCOMPARE(m_updates.front().at(1), kept + QStringLiteral("!"));
    }

    // Checks that a save on a segment with no editor sends nothing, and that a second save while
    // the first is held sends no second update.
    void aDoublePressOfSaveSendsOneUpdate()
    {
        open();
        // Without an editor on the segment there is nothing to send.
        spawn(m_drawer->saveEdit(QStringLiteral("c")));
        settle();
        QVERIFY(m_updates.empty());
        QCOMPARE(textOf(QStringLiteral("c")), QStringLiteral("结束"));

        tap(QStringLiteral("c"));
        m_drawer->editField()->setPlainText(QStringLiteral("改"));
        // The gate keeps the first update in progress while the second save is attempted.
        m_updateGate = std::make_shared<test::Gate>();
        auto* save = child<QToolButton>(QStringLiteral("transcript-edit-save-c"));
        save->click();
        // The save button is disabled as soon as the save starts.
        QVERIFY(!save->isEnabled());
        spawn(m_drawer->saveEdit(QStringLiteral("c")));
        settle();
        m_updateGate->release();
        settle();
        QCOMPARE(m_updates.size(), std::size_t{1});
        QVERIFY(!m_drawer->editingSegmentId());
        QCOMPARE(textOf(QStringLiteral("c")), QStringLiteral("改"));
    }

    // Opened read-only: there is no find field, and tapping a row opens no editor.
    void readOnlyDrawerNeverEdits()
    {
        m_keys = {{kMeeting, QStringLiteral("a"), 0, 0, QStringLiteral("aaaa 你好")}};
        open(false);
        QVERIFY(!child<QWidget>(QStringLiteral("transcript-find-field")));
        tap(QStringLiteral("a"));
        QVERIFY(!m_drawer->editingSegmentId());
        // The star of a starred segment still unstars it.
        const QRect star = m_drawer->listView()->starRect(QStringLiteral("a"));
        QVERIFY(!star.isEmpty());
        QTest::mouseClick(m_drawer->listView()->viewport(), Qt::LeftButton, {}, star.center());
        settle();
        QVERIFY(m_container->read(postMeetingTranscriptControllerProvider).keySegments.isEmpty());
    }

    // Typing in the find field updates the count and the replace-all button, and the spies show
    // the list model is never reset or changed by it.
    void findCountsLiveWithoutTouchingTheList()
    {
        open();
        m_drawer->focusFindField();
        settle();
        auto* find = child<QLineEdit>(QStringLiteral("transcript-find-field"));
        auto* count = child<QLabel>(QStringLiteral("transcript-match-count"));
        auto* replaceAll = child<QPushButton>(QStringLiteral("transcript-replace-all"));
        QVERIFY(find->hasFocus());
        QCOMPARE(count->text(), QStringLiteral("0 处匹配"));
        QVERIFY(!replaceAll->isEnabled());

        QSignalSpy resets(m_drawer->model(), &QAbstractItemModel::modelReset);
        QSignalSpy changes(m_drawer->model(), &QAbstractItemModel::dataChanged);
        // "aa" matches twice in "aaaa" and once in "aaa", so matches do not overlap; "AI" is
        // case-sensitive and skips "ai"; a space matches once in a and twice in b.
        const QList<QPair<QString, QString>> cases{
            {QStringLiteral("aa"), QStringLiteral("3 处匹配")},
            {QStringLiteral("AI"), QStringLiteral("1 处匹配")},
            {QStringLiteral(" "), QStringLiteral("3 处匹配")},
            {QStringLiteral("无"), QStringLiteral("0 处匹配")},
        };
        for (const auto& [text, expected] : cases) {
            find->clear();
            type(find, text);
            QCOMPARE(count->text(), expected);
            QCOMPARE(replaceAll->isEnabled(), expected != QStringLiteral("0 处匹配"));
        }
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 0);
    }

    // The fields hold the user to what the core stores in a segment: a
    // longer find can match nothing, a longer replacement overruns every
    // segment it lands in.
    void findAndReplaceFieldsStopAtTheSegmentLimit()
    {
        open();
        m_drawer->focusFindField();
        settle();
        // 6,000 copies of one character are pasted into each field in turn; each field keeps only
        // the first 5,000.
        const QString pasted(6'000, QChar(0x5B57));
        for (const char* key : {"transcript-find-field", "transcript-replace-field"}) {
            auto* field = child<QLineEdit>(QString::fromLatin1(key));
            QVERIFY(field);
            QApplication::clipboard()->setText(pasted);
            field->setFocus();
            field->paste();
            QCOMPARE(field->text(), pasted.left(5'000));
        }
    }

    // Each row gives the replacement and the hotword the snack bar should offer, empty when no
    // hotword action is expected.
    void replaceAllThenUndoRestoresTheTranscript_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("hotword");
        // The spaces are dropped from the offered hotword; a one-character, an eleven-character
        // and an empty replacement offer none.
        QTest::newRow("two ideographs with spaces") << QStringLiteral(" 甲乙 ") << QStringLiteral("甲乙");
        QTest::newRow("one code point") << QStringLiteral("甲") << QString();
        QTest::newRow("eleven code points") << QStringLiteral("一二三四五六七八九十甲") << QString();
        QTest::newRow("empty deletes") << QString() << QString();
        // The tooltip shows the markup as typed, not rendered.
        QTest::newRow("markup") << QStringLiteral("<b>甲乙</b>") << QStringLiteral("<b>甲乙</b>");
    }

    void replaceAllThenUndoRestoresTheTranscript()
    {
        QFETCH(QString, replacement);
        QFETCH(QString, hotword);
        // Opens an editor with unsaved text first, so the test also shows that starting find
        // closes that editor without saving it.
        open();
        // An open editor is closed without saving.
        tap(QStringLiteral("c"));
        m_drawer->editField()->setPlainText(QStringLiteral("未保存"));
        m_drawer->focusFindField();
        settle();
        QVERIFY(!m_drawer->editingSegmentId());
        type(child<QLineEdit>(QStringLiteral("transcript-find-field")), QStringLiteral("你好"));
        child<QLineEdit>(QStringLiteral("transcript-replace-field"))->setText(replacement);
        child<QPushButton>(QStringLiteral("transcript-replace-all"))->click();
        settle();

        // Only segment a contains 你好; c keeps its text because its unsaved edit was dropped.
        QCOMPARE(textOf(QStringLiteral("a")), QStringLiteral("aaaa ") + replacement);
        QCOMPARE(textOf(QStringLiteral("c")), QStringLiteral("结束"));
        // The count drops to 0 because the replaced text no longer contains 你好.
        QCOMPARE(child<QLabel>(QStringLiteral("transcript-match-count"))->text(), QStringLiteral("0 处匹配"));
        QVERIFY(bar());
        QCOMPARE(bar()->message(), QStringLiteral("已替换 1 处"));
        QCOMPARE(bar()->actionButton()->text(), QStringLiteral("撤销"));
        QCOMPARE(bar()->action2Button() != nullptr, !hotword.isEmpty());
        auto* undo = child<QToolButton>(QStringLiteral("transcript-undo"));
        QVERIFY(undo->isEnabled());
        QCOMPARE(undo->toolTip(),
                 plainToolTipText(QStringLiteral("撤销：替换 你好→") + replacement + QStringLiteral("（1 处）")));

        // Taking the hotword action records the word and swaps the snack bar's message; the bar is
        // then cleared so the undo's message is the one checked.
        if (!hotword.isEmpty()) {
            bar()->action2Button()->click();
            settle();
            QCOMPARE(m_hotwords, std::vector<QString>{hotword});
            QCOMPARE(bar()->message(), QStringLiteral("「") + hotword + QStringLiteral("」已加入热词，下场会议自动生效"));
            m_host->clearSnackBars();
        }
        // Otherwise the replace bar's own "撤销" gives way to the undo's message.

        undo->click();
        settle();
        // One undo sends one restore, carrying segment a's earlier text.
        QCOMPARE(m_restores.size(), std::size_t{1});
        QCOMPARE(textOf(QStringLiteral("a")), QStringLiteral("aaaa 你好"));
        QVERIFY(bar()->message().startsWith(QStringLiteral("已撤销：替换 你好→")));
        QVERIFY(!undo->isEnabled());
        QCOMPARE(undo->toolTip(), QStringLiteral("无可撤销操作"));
    }

    // While a replace-all is held, undo, replace-all, editing, reopening the find bar and the undo
    // shortcut all do nothing.
    void aRunningReplaceAllHoldsOffEditsUndoAndFind()
    {
        open();
        // Something to undo, so only the running replace-all disables it.
        tap(QStringLiteral("a"));
        // Saving "aa" on segment a leaves an edit on record, so undo starts enabled.
        m_drawer->editField()->setPlainText(QStringLiteral("aa"));
        child<QToolButton>(QStringLiteral("transcript-edit-save-a"))->click();
        settle();
        auto* undo = child<QToolButton>(QStringLiteral("transcript-undo"));
        QVERIFY(undo->isEnabled());

        child<QPushButton>(QStringLiteral("transcript-replace-toggle"))->click();
        type(child<QLineEdit>(QStringLiteral("transcript-find-field")), QStringLiteral("aa"));
        // The gate holds the replace-all so its running state can be checked.
        m_replaceGate = std::make_shared<test::Gate>();
        child<QPushButton>(QStringLiteral("transcript-replace-all"))->click();
        settle();
        QVERIFY(m_drawer->isReplacing());
        QVERIFY(!undo->isEnabled());
        QVERIFY(!child<QPushButton>(QStringLiteral("transcript-replace-all"))->isEnabled());
        tap(QStringLiteral("b"));
        QVERIFY(!m_drawer->editingSegmentId());
        QVERIFY(m_drawer->listView()->editRect(QStringLiteral("b")).isEmpty());
        // Closing the bar succeeds, and asking to focus find afterwards does not bring it back
        // while the replace-all runs.
        QVERIFY(m_drawer->closeReplaceBar());
        m_drawer->focusFindField();
        settle();
        QVERIFY(!m_drawer->isReplaceBarShown());
        m_drawer->listView()->setFocus();
        m_drawer->handleUndoShortcut();
        settle();
        QVERIFY(m_restores.empty());

        // The replace field was never filled, so the replacement is empty and segment a's "aa"
        // becomes an empty string.
        m_replaceGate->release();
        settle();
        QVERIFY(!m_drawer->isReplacing());
        QCOMPARE(textOf(QStringLiteral("a")), QString());
        QVERIFY(undo->isEnabled());
    }

    // A failed star shows an error message and leaves the key list empty.
    void aFailedStarIsReported()
    {
        open();
        m_keyFails = true;
        spawn(m_drawer->toggleKey(QStringLiteral("b")));
        settle();
        QVERIFY(bar());
        QCOMPARE(bar()->message(), QStringLiteral("标记保存失败，请重试"));
        QVERIFY(m_container->read(postMeetingTranscriptControllerProvider).keySegments.isEmpty());
    }

    void aChipDoesNothingWhenTheListFits()
    {
        // Three short rows fit in the 700 px drawer, so the list has no scroll range and the chip
        // has nowhere to scroll it.
        m_keys = {{kMeeting, QStringLiteral("c"), 20000, -1, QStringLiteral("结束")}};
        open();
        QScrollBar* bar = m_drawer->listView()->verticalScrollBar();
        QCOMPARE(bar->maximum(), 0);
        child<QPushButton>(QStringLiteral("postmeeting-key-chip-c"))->click();
        settle();
        QCOMPARE(bar->value(), 0);
    }

    // Checks that Ctrl+F, Ctrl+Z and Esc act on the drawer from the list, but leave undo to the
    // find field when it has focus.
    void shortcutsStepAsideForEditableText()
    {
        open();
        // Ctrl+F from the list opens the row and focuses the find field.
        m_drawer->listView()->setFocus();
        QTest::keyClick(m_drawer->listView(), Qt::Key_F, Qt::ControlModifier);
        settle();
        auto* find = child<QLineEdit>(QStringLiteral("transcript-find-field"));
        QVERIFY(m_drawer->isReplaceBarShown());
        QVERIFY(find->hasFocus());

        // An edit to undo.
        tap(QStringLiteral("a"));
        m_drawer->editField()->setPlainText(QStringLiteral("改过"));
        child<QToolButton>(QStringLiteral("transcript-edit-save-a"))->click();
        settle();
        QCOMPARE(textOf(QStringLiteral("a")), QStringLiteral("改过"));

        // Ctrl+Z in the find field is the field's own.
        find->setFocus();
        // With the find field focused, the undo shortcut reaches the field, not the edit
        // controller, so no restore is sent.
        m_drawer->handleUndoShortcut();
        settle();
        QVERIFY(m_restores.empty());

        // Esc in the field closes the row and is consumed; a second Esc
        // is left to the page.
        QTest::keyClick(find, Qt::Key_Escape);
        settle();
        QVERIFY(!m_drawer->isReplaceBarShown());
        QVERIFY(!find->hasFocus());
        // The second close returns false because the bar is already closed, which leaves a second
        // Esc to the page.
        QVERIFY(!m_drawer->closeReplaceBar());

        m_drawer->listView()->setFocus();
        // From the list, Ctrl+Z undoes the saved edit through the core's restore call.
        QTest::keyClick(m_drawer->listView(), Qt::Key_Z, Qt::ControlModifier);
        settle();
        QCOMPARE(m_restores.size(), std::size_t{1});
        QCOMPARE(textOf(QStringLiteral("a")), QStringLiteral("aaaa 你好"));
        QCOMPARE(bar()->message(), QStringLiteral("已撤销：编辑 1 段"));
    }
};

} // namespace cf

// Runs each private slot as a test, calling init before it and cleanup after it.
QTEST_MAIN(cf::TranscriptDrawerTest)
#include "transcript_drawer_test.moc"
