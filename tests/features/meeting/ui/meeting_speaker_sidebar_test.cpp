// The meeting's speaker sidebar over a scripted core: its three states,
// the naming hint, saving and deleting names, and the name fields kept per
// speaker for as long as the speaker is listed.

#include "features/meeting/ui/meeting_speaker_sidebar.h"

#include <optional>
#include <vector>

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include "core/errors/cf_exception.h"
#include "core/ready_tasks.h"
#include "features/speakers/logic/speaker_service.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/speakers/ui/speaker_label_tile.h"
#include "native/api_error.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/state/provider_container.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

// Tests MeetingSpeakerSidebar over a ProviderContainer built anew in init, whose speaker service
// wraps a nice mock transcript port. The port's speakerLabel records each call in m_labelCalls and
// either finishes at once or fails, as m_labelFails says. Speaker lists go in through the speakers
// controller and the meeting through setMeetingId, after which settle runs queued work and
// deferred deletes before tiles, captions, stored names and field text are checked. The labeller
// given to the sidebar calls the same service, so a saved name shows in the controller's state.
// Two tests hold the port's answer behind a test gate to release it only after the meeting changed
// or the window was deleted.
const QString kMeeting = QStringLiteral("8a2d4f61-0c3b-4e9a-b7d5-2f1e6c9a0b34");

// One recorded speakerLabel call; the defaulted equality compares every field, so vectors of calls
// compare call by call in order.
struct LabelCall {
    QString meetingId;
    std::uint32_t speakerId = 0;
    std::optional<QString> label;

    friend bool operator==(const LabelCall&, const LabelCall&) = default;
};

// The co_return makes this a coroutine, so the throw is caught into the returned task and reaches
// whoever awaits it, not the caller of failingLabel.
QCoro::Task<void> failingLabel()
{
    throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    co_return;
}

} // namespace

class MeetingSpeakerSidebarTest final : public QObject {
    Q_OBJECT

private:
    // Held by unique_ptr so init builds a new one and cleanup destroys it, leaving no provider
    // state to the next test.
    std::unique_ptr<ProviderContainer> m_container;
    // Recreated in init, so each test installs its own speakerLabel behaviour from scratch.
    std::shared_ptr<testing::NiceMock<MockTranscriptPort>> m_port;
    QPointer<QWidget> m_window;
    MeetingSpeakerSidebar* m_sidebar = nullptr;
    // The window's child; tests read its current snack bar to see what the user was told.
    AppSnackBarHost* m_host = nullptr;
    // Each speakerLabel call the port receives, in order; cleared in init.
    std::vector<LabelCall> m_labelCalls;
    // Read by the default speakerLabel behaviour on every call, so a test can switch to failing
    // partway through.
    bool m_labelFails = false;

    // Replaces the whole list through the controller; the sidebar follows the controller's state
    // rather than being told directly.
    void load(QList<SpeakerEntry> entries)
    {
        m_container->controller(speakersControllerProvider)->load(std::move(entries));
    }

    // The controller's current list, used to check what a save or delete left behind.
    QList<SpeakerEntry> speakers() { return m_container->read(speakersControllerProvider).speakers; }

    // Queued work done and replaced rows gone.
    static void settle()
    {
        // Lets the sidebar rebuild and lets an already finished save run its continuation.
        QCoreApplication::processEvents();
        // processEvents outside a running event loop does not delete objects passed to
        // deleteLater, so they are flushed here and replaced rows stop showing up in findChild.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    template <typename W>
    W* child(const QString& key) const
    {
        // Returns null when nothing has the name; callers check it or mean its absence.
        return m_sidebar->findChild<W*>(key);
    }

    bool visible(const QString& key) const
    {
        // A missing widget counts as not visible rather than failing.
        QWidget* widget = child<QWidget>(key);
        return widget && widget->isVisibleTo(m_window);
    }

    QLineEdit* field(int speakerId) const
    {
        // Each speaker's name field is named after its id, e.g. speaker-label-1-input for id 1.
        return child<QLineEdit>(QStringLiteral("speaker-label-%1-input").arg(speakerId));
    }

    void click(const QString& key)
    {
        auto* button = child<QToolButton>(key);
        QVERIFY2(button, qPrintable(key));
        // click runs the save or delete; settle then lets an immediately finished save complete
        // before the test checks.
        button->click();
        settle();
    }

private slots:
    void init()
    {
        m_container = std::make_unique<ProviderContainer>();
        m_port = std::make_shared<testing::NiceMock<MockTranscriptPort>>();
        m_container->overrideWith(speakerServiceProvider, [this](Ref) -> std::shared_ptr<const SpeakerService> {
            return std::make_shared<SpeakerService>(m_port);
        });
        m_labelCalls.clear();
        m_labelFails = false;
        // Records every call first, so even a failing save appears in m_labelCalls, then returns a
        // finished task or one carrying the network error.
        ON_CALL(*m_port, speakerLabel(testing::_, testing::_, testing::_))
            .WillByDefault([this](const QString& meetingId, std::uint32_t speakerId,
                                  const std::optional<QString>& label) -> QCoro::Task<void> {
                m_labelCalls.push_back({meetingId, speakerId, label});
                return m_labelFails ? failingLabel() : test::readyVoid();
            });
        m_window = new QWidget;
        m_window->resize(400, 600);
        m_host = new AppSnackBarHost(m_window);
        // The page's controller stores a label through the same service.
        const auto labeller = [this](QString meetingId, int speakerId, std::optional<QString> label) {
            // Reads the service anew on every save, so it goes through the provider overridden
            // above.
            return m_container->read(speakerServiceProvider)->label(std::move(meetingId), speakerId, std::move(label));
        };
        m_sidebar = new MeetingSpeakerSidebar(composeLiveMeetingFeeds(*m_container), labeller, m_window);
        // A fixed height gives the tile list room, so tile positions can be compared.
        m_sidebar->setFixedHeight(600);
        m_window->show();
    }

    void cleanup()
    {
        // The window goes first, taking the sidebar and host with it, before the container their
        // feeds were composed from.
        delete m_window.data();
        m_container.reset();
    }

    // Each row gives whether a meeting is set, the speakers loaded, the key that must show and
    // whether the naming hint shows.
    void states_data()
    {
        QTest::addColumn<bool>("hasMeeting");
        QTest::addColumn<QList<SpeakerEntry>>("entries");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("hint");
        // A listed speaker without a meeting id still leaves only the placeholder.
        QTest::newRow("no meeting, speakers of another") << false << QList<SpeakerEntry>{{0, std::nullopt}}
                                                         << QStringLiteral("meeting-sidebar-placeholder") << false;
        QTest::newRow("meeting, no speakers")
            << true << QList<SpeakerEntry>{} << QStringLiteral("meeting-sidebar-empty") << false;
        QTest::newRow("one speaker: no hint")
            << true << QList<SpeakerEntry>{{0, std::nullopt}} << QStringLiteral("speaker-label-0") << false;
        // With two speakers the hint appears; the shown key is the second tile.
        QTest::newRow("two speakers: hint")
            << true << QList<SpeakerEntry>{{0, std::nullopt}, {1, QStringLiteral("王总")}}
            << QStringLiteral("speaker-label-1") << true;
    }

    void states()
    {
        QFETCH(bool, hasMeeting);
        QFETCH(QList<SpeakerEntry>, entries);
        QFETCH(QString, shown);
        QFETCH(bool, hint);
        load(entries);
        // The meeting id is set after the list, so the order of the two calls does not change the
        // state.
        if (hasMeeting)
            m_sidebar->setMeetingId(kMeeting);
        settle();
        const QStringList states = {QStringLiteral("meeting-sidebar-placeholder"),
                                    QStringLiteral("meeting-sidebar-empty"),
                                    QStringLiteral("meeting-sidebar-speakers")};
        for (const QString& key : states) {
            // The three state panes are exclusive; a tile key counts as the speaker list pane
            // being shown.
            const bool expected = key == shown || (key == states.last() && shown.startsWith(QStringLiteral("speaker-")));
            QVERIFY2(visible(key) == expected, qPrintable(key));
        }
        // The named key itself must be visible too, so a row naming a tile checks that tile exists
        // and shows.
        QVERIFY(visible(shown));
        QCOMPARE(visible(QStringLiteral("meeting-sidebar-hint")), hint);
    }

    // The rule under the header is a light line, not one in the text colour.
    void headerRuleIsLight()
    {
        load({{0, std::nullopt}, {1, std::nullopt}});
        m_sidebar->setMeetingId(kMeeting);
        settle();
        int rules = 0;
        // Every horizontal rule's foreground must differ from the palette's window text colour.
        for (const QFrame* frame : m_sidebar->findChildren<QFrame*>()) {
            if (frame->frameShape() != QFrame::HLine)
                continue;
            ++rules;
            QVERIFY(frame->palette().color(frame->foregroundRole()) != frame->palette().color(QPalette::WindowText));
        }
        // At least one rule must exist, or the loop above would pass without checking anything.
        QVERIFY(rules > 0);
    }

    void tilesFollowTheListOrder()
    {
        m_sidebar->setMeetingId(kMeeting);
        // Speaker 3 is listed before speaker 0, so order follows the list, not the ids.
        load({{3, std::nullopt}, {0, QStringLiteral("王总")}});
        settle();
        auto* first = child<QWidget>(QStringLiteral("speaker-label-3"));
        auto* second = child<QWidget>(QStringLiteral("speaker-label-0"));
        QVERIFY(first && second);
        // The first listed tile sits higher in the sidebar.
        QVERIFY(first->y() < second->y());
        // The caption counts by place.
        QCOMPARE(child<QLabel>(QStringLiteral("speaker-label-3-caption"))->text(), QStringLiteral("发言人 1"));

        // Reordered: each speaker has one row, in the new order, captioned by its new place.
        load({{0, QStringLiteral("王总")}, {3, std::nullopt}});
        settle();
        // After reordering, each id has exactly one tile, so no old row is left behind once settle
        // flushes deletions.
        QCOMPARE(m_sidebar->findChildren<SpeakerLabelTile*>(QStringLiteral("speaker-label-3")).size(), 1);
        QCOMPARE(m_sidebar->findChildren<SpeakerLabelTile*>(QStringLiteral("speaker-label-0")).size(), 1);
        QVERIFY(child<QWidget>(QStringLiteral("speaker-label-0"))->y() < child<QWidget>(QStringLiteral("speaker-label-3"))->y());
        // Speaker 3 is now second, so its caption follows its new place rather than its id.
        QCOMPARE(child<QLabel>(QStringLiteral("speaker-label-3-caption"))->text(), QStringLiteral("发言人 2"));
    }

    void savingStoresTheTrimmedName()
    {
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}, {1, std::nullopt}});
        settle();
        // The spaces around the name must not reach the port or the stored list.
        field(1)->setText(QStringLiteral("  小明 "));
        click(QStringLiteral("speaker-label-1-save"));
        QCOMPARE(m_labelCalls, (std::vector<LabelCall>{{kMeeting, 1, QStringLiteral("小明")}}));
        QCOMPARE(speakers(), (QList<SpeakerEntry>{{0, std::nullopt}, {1, QStringLiteral("小明")}}));
        // Once a name is stored, the tile offers a delete button.
        QVERIFY(child<QToolButton>(QStringLiteral("speaker-label-1-delete")));
    }

    // Clearing and saving is the same as deleting, but the field stays as
    // the user left it.
    void savingABlankFieldClearsTheNameAndKeepsTheField()
    {
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}});
        settle();
        // A field of only spaces trims to empty, which is saved as no label, as the recorded
        // nullopt shows.
        field(0)->setText(QStringLiteral("   "));
        click(QStringLiteral("speaker-label-0-save"));
        QCOMPARE(m_labelCalls, (std::vector<LabelCall>{{kMeeting, 0, std::nullopt}}));
        QCOMPARE(speakers(), (QList<SpeakerEntry>{{0, std::nullopt}}));
        QVERIFY(field(0));
        // The field still holds the spaces the user typed; only the stored name was cleared.
        QCOMPARE(field(0)->text(), QStringLiteral("   "));
    }

    void deletingClearsTheNameAndTheField()
    {
        m_sidebar->setMeetingId(kMeeting);
        load({{0, QStringLiteral("王总")}});
        settle();
        // nameText returns the speaker's name field, which starts from the stored label.
        QCOMPARE(m_sidebar->nameText(0)->text(), QStringLiteral("王总"));
        click(QStringLiteral("speaker-label-0-delete"));
        QCOMPARE(m_labelCalls, (std::vector<LabelCall>{{kMeeting, 0, std::nullopt}}));
        QCOMPARE(speakers(), (QList<SpeakerEntry>{{0, std::nullopt}}));
        QVERIFY(field(0));
        // Unlike a blank save, deleting also empties the field.
        QVERIFY(field(0)->text().isEmpty());
    }

    void aFailedSaveKeepsTheRowAndTellsTheUser()
    {
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}});
        settle();
        // Only this save fails; the list was loaded while saves still succeeded.
        m_labelFails = true;
        field(0)->setText(QStringLiteral("小明"));
        click(QStringLiteral("speaker-label-0-save"));
        // The failed save leaves the stored list unchanged and the typed text in the field.
        QCOMPARE(speakers(), (QList<SpeakerEntry>{{0, std::nullopt}}));
        QCOMPARE(field(0)->text(), QStringLiteral("小明"));
        QVERIFY(m_host->currentSnackBar());
        // ApiError's NETWORK_ERROR code reaches the user as the networkError message built from
        // the same detail.
        QCOMPARE(m_host->currentSnackBar()->message(),
                 CfException(CfErrorCode::networkError, QStringLiteral("offline")).userMessage());
    }

    // A speaker no longer listed loses its field's text after the frame;
    // listed again, it starts from its label.
    void aSpeakerThatLeavesLosesItsTextAfterTheFrame()
    {
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}, {1, std::nullopt}});
        settle();
        field(1)->setText(QStringLiteral("草稿"));
        load({{0, std::nullopt}});
        // Right after the list drops speaker 1 its field still exists; only the settle removes it.
        QVERIFY(m_sidebar->nameText(1));
        settle();
        QVERIFY(!m_sidebar->nameText(1));
        QVERIFY(m_sidebar->nameText(0));

        // Listed again after the settle, speaker 1 gets an empty field; the typed draft is gone.
        load({{0, std::nullopt}, {1, std::nullopt}});
        settle();
        QVERIFY(field(1));
        QVERIFY(field(1)->text().isEmpty());
        load({{0, std::nullopt}});
        settle();
        // Coming back with a stored label, the field starts from that label.
        load({{0, std::nullopt}, {1, QStringLiteral("李四")}});
        settle();
        QCOMPARE(m_sidebar->nameText(1)->text(), QStringLiteral("李四"));
    }

    // One that leaves and comes back before the frame keeps what was typed.
    void aSpeakerBackBeforeTheFrameKeepsItsText()
    {
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}, {1, std::nullopt}});
        settle();
        field(1)->setText(QStringLiteral("草稿"));
        // Dropped and listed again with no settle in between, so the row is never deleted.
        load({{0, std::nullopt}});
        load({{0, std::nullopt}, {1, std::nullopt}});
        settle();
        QCOMPARE(field(1)->text(), QStringLiteral("草稿"));
    }

    void anotherMeetingDropsTheTexts()
    {
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}});
        settle();
        field(0)->setText(QStringLiteral("草稿"));
        // Speaker 0 is still listed, yet a new meeting id empties its field.
        m_sidebar->setMeetingId(QStringLiteral("another"));
        settle();
        QVERIFY(field(0));
        QVERIFY(field(0)->text().isEmpty());
    }

    // Enter stores the name and the field becomes the name: the focus goes
    // to the next field, or stays on the saved row after the last, never down
    // the window's chain to a button of another screen that Space presses.
    void enterLeavesTheFocusInTheSidebar()
    {
        // A button outside the sidebar but in the same window, which a focus moving down the chain
        // could reach and Space would press.
        auto* outside = new QPushButton(QStringLiteral("开始会议"), m_window);
        int pressed = 0;
        connect(outside, &QPushButton::clicked, this, [&pressed] { ++pressed; });
        outside->show();
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}, {1, std::nullopt}});
        settle();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window));

        field(0)->setFocus();
        field(0)->insert(QStringLiteral("小明"));
        // Return on the first field saves its name and moves the focus to the next field.
        QTest::keyClick(field(0), Qt::Key_Return);
        settle();
        QCOMPARE(speakers(), (QList<SpeakerEntry>{{0, QStringLiteral("小明")}, {1, std::nullopt}}));
        QCOMPARE(QApplication::focusWidget(), field(1));

        field(1)->insert(QStringLiteral("王总"));
        // Return on the last field saves too; there is no next field to take the focus.
        QTest::keyClick(field(1), Qt::Key_Return);
        settle();
        QCOMPARE(speakers(), (QList<SpeakerEntry>{{0, QStringLiteral("小明")}, {1, QStringLiteral("王总")}}));
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus == m_sidebar || m_sidebar->isAncestorOf(focus));
        // Space on whatever holds the focus must neither press the outside button nor change a
        // name.
        QTest::keyClick(focus, Qt::Key_Space);
        settle();
        QCOMPARE(pressed, 0);
        QCOMPARE(speakers(), (QList<SpeakerEntry>{{0, QStringLiteral("小明")}, {1, QStringLiteral("王总")}}));

        // After the last field the saved row holds the focus, and shows it.
        auto* row = child<QWidget>(QStringLiteral("speaker-label-1"));
        QVERIFY(row && row->isVisible());
        // The saved row itself holds the focus, not its field or a button.
        QCOMPARE(QApplication::focusWidget(), row);
        const QImage withFocus = row->grab().toImage();
        outside->setFocus();
        settle();
        // The row's look must change when it loses the focus, so the focus is drawn.
        QVERIFY2(row->grab().toImage() != withFocus, "the focused row looks as it does without the focus");
    }

    // Without live transcription no speaker is awaited.
    void withoutLiveTranscriptionNoSpeakerIsAwaited()
    {
        m_sidebar->setMeetingId(kMeeting);
        // With live transcription off the sidebar shows its untranscribed state instead of the
        // empty one.
        m_sidebar->setLiveTranscriptionOff(true);
        settle();
        QVERIFY(visible(QStringLiteral("meeting-sidebar-untranscribed")));
        QVERIFY(!visible(QStringLiteral("meeting-sidebar-empty")));
        // Lines kept from before still name their speakers.
        load({{0, std::nullopt}});
        settle();
        // Speakers loaded afterwards still get their tiles in this mode.
        QVERIFY(visible(QStringLiteral("speaker-label-0")));
    }

    // A new speaker listed while the user types does not take the field away.
    void theFieldBeingTypedIntoKeepsItsFocus()
    {
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}});
        settle();
        // The exact field object is kept to prove it is not rebuilt when the list grows.
        QLineEdit* typing = field(0);
        typing->setFocus();
        QTest::keyClicks(typing, QStringLiteral("ab"));
        load({{0, std::nullopt}, {1, std::nullopt}});
        settle();
        // Adding speaker 1 keeps the same field object for speaker 0, and the focus stays on it.
        QCOMPARE(field(0), typing);
        QCOMPARE(QApplication::focusWidget(), typing);
        QTest::keyClicks(typing, QStringLiteral("c"));
        // Typing continues into that field, so the text reads ab then c.
        QCOMPARE(m_sidebar->nameText(0)->text(), QStringLiteral("abc"));
    }

    void aNameAnsweredAfterAnotherMeetingIsNotGivenToItsSpeakers_data()
    {
        QTest::addColumn<bool>("fails");
        // The stale answer is checked both when the save succeeds and when it fails.
        QTest::newRow("stored") << false;
        QTest::newRow("failed, still told") << true;
    }

    void aNameAnsweredAfterAnotherMeetingIsNotGivenToItsSpeakers()
    {
        QFETCH(bool, fails);
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}});
        settle();
        auto gate = std::make_shared<test::Gate>();
        // Replaces init's behaviour: the answer waits on the gate, and the failing row throws once
        // released; these calls are not recorded.
        ON_CALL(*m_port, speakerLabel(testing::_, testing::_, testing::_))
            .WillByDefault([gate, fails](const QString&, std::uint32_t,
                                         const std::optional<QString>&) -> QCoro::Task<void> {
                co_await test::GateAwaiter{*gate};
                if (fails)
                    throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
            });
        field(0)->setText(QStringLiteral("小明"));
        // The save is now pending, held by the gate.
        click(QStringLiteral("speaker-label-0-save"));

        const QString next = QStringLiteral("5c1e9b20-7d4a-4f3e-8a61-0b2c3d4e5f60");
        // The new meeting lists a speaker with the same id 0, the one a stale answer could wrongly
        // name.
        m_sidebar->setMeetingId(next);
        load({{0, std::nullopt}});
        settle();
        // Releasing the gate lets the old save finish only after the switch.
        gate->release();
        settle();

        // Speaker 0 of the new meeting stays unnamed; a failure still raises a snack bar, a
        // success raises none.
        QCOMPARE(speakers(), (QList<SpeakerEntry>{{0, std::nullopt}}));
        QCOMPARE(m_host->currentSnackBar() != nullptr, fails);
        if (fails) {
            QCOMPARE(m_host->currentSnackBar()->message(),
                     CfException(CfErrorCode::networkError, QStringLiteral("offline")).userMessage());
        }
    }

    void aSaveAnsweredAfterTheSidebarWentChangesNothing()
    {
        m_sidebar->setMeetingId(kMeeting);
        load({{0, std::nullopt}});
        settle();
        auto gate = std::make_shared<test::Gate>();
        // The answer waits on the gate, so the save is still pending when the window goes.
        ON_CALL(*m_port, speakerLabel(testing::_, testing::_, testing::_))
            .WillByDefault([gate](const QString&, std::uint32_t, const std::optional<QString>&) -> QCoro::Task<void> {
                co_await test::GateAwaiter{*gate};
            });
        field(0)->setText(QStringLiteral("小明"));
        click(QStringLiteral("speaker-label-0-save"));
        // Deletes the sidebar with its window while the save is pending.
        delete m_window.data();
        gate->release();
        settle();
        // The late answer leaves the controller's list unnamed.
        QCOMPARE(speakers(), (QList<SpeakerEntry>{{0, std::nullopt}}));
    }
};

} // namespace cf

// Creates the application object the widgets need and runs every test slot of the class.
QTEST_MAIN(cf::MeetingSpeakerSidebarTest)
#include "meeting_speaker_sidebar_test.moc"
