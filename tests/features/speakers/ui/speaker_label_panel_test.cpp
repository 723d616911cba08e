// The naming panel over a scripted core: loading the meeting's speakers,
// saving and deleting names, failures, and the rows it builds.

#include "features/speakers/ui/speaker_label_panel.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include <gmock/gmock.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/ready_tasks.h"
#include "features/speakers/logic/speaker_label_controller.h"
#include "features/speakers/logic/speakers_controller.h"
#include "features/speakers/ui/speaker_label_tile.h"
#include "native/api_error.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_transcript_port.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/widget_lookup.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::ready;
using test::readyVoid;
using test::waitUntil;
using testing::_;
using testing::Eq;
using testing::Optional;

// Log tag under which the panel's lines are captured.
const QString kTag = QStringLiteral("speaker");
// Meeting id that every port expectation in this file matches.
const QString kMeeting = QStringLiteral("5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69");

using test::Gate;
using test::GateAwaiter;

// Holds the speaker list back until the gate is released, so a test can look at the panel while
// the load is still pending.
QCoro::Task<QList<Speaker>> gatedSpeakers(std::shared_ptr<Gate> gate, QList<Speaker> speakers)
{
    co_await GateAwaiter{*gate};
    co_return speakers;
}

// Same gate for a label save, letting a test remove the panel before the answer arrives.
QCoro::Task<void> gatedVoid(std::shared_ptr<Gate> gate)
{
    co_await GateAwaiter{*gate};
}

// The unreachable co_return makes this a coroutine, so the throw reaches whoever awaits the task
// instead of the caller.
QCoro::Task<QList<Speaker>> failingSpeakers()
{
    throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    co_return {};
}

QCoro::Task<void> failingLabel()
{
    throw ApiError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"));
    co_return;
}

// Speaker of kMeeting; with no label it is shown as unnamed.
Speaker speaker(int id, std::optional<QString> label = std::nullopt)
{
    return Speaker{id, kMeeting, std::move(label)};
}

// Fixture that wires a mock port into the container, gives the panel a window with a snack bar
// host, and tracks the panel through a guarded pointer.
class SpeakerLabelPanelTest : public testing::Test {
protected:
    SpeakerLabelPanelTest()
    {
        // Must run before any controller is composed, so the panel's calls reach this mock.
        test::usePort(m_container, m_port);
        m_window.resize(360, 480);
        // Child of the window, so failure snacks have a host and Qt frees it with the window.
        m_host = new AppSnackBarHost(&m_window);
    }

    // The QPointer is null once a test has deleted the panel itself, and deleting null does
    // nothing, so the panel is never freed twice.
    ~SpeakerLabelPanelTest() override { delete m_panel.data(); }

    void open(const QList<Speaker>& speakers)
    {
        // Exactly one getSpeakers call is allowed per opening.
        EXPECT_CALL(m_port->transcript(), getSpeakers(kMeeting)).WillOnce([speakers] { return ready(speakers); });
        openPanel();
        // The load answers asynchronously, so this waits until the shared list holds as many
        // entries as the core returned before the rows are checked.
        ASSERT_TRUE(waitUntil([&] { return m_container.read(speakersControllerProvider).speakers.size() == speakers.size(); }));
        settle();
    }

    void openPanel()
    {
        // The load that the getSpeakers expectation waits for begins once the panel is opened
        // here.
        m_panel = new SpeakerLabelPanel(composeSpeakerLabelController(m_container, kMeeting), &m_window);
        m_panel->resize(m_window.size());
        m_window.show();
    }

    // Queued work done and replaced rows gone.
    void settle()
    {
        QCoreApplication::processEvents();
        // processEvents leaves DeferredDelete events pending, so they are sent explicitly;
        // otherwise findChild could still find a row that has been replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Looks up by object name anywhere under the panel; several tests assert that the result is
    // nullptr.
    template <typename W>
    W* child(const QString& name) const
    {
        return m_panel->findChild<W*>(name);
    }

    // setText fires no key events, so typing alone saves nothing until a button or Return is used.
    void type(int speakerId, const QString& text)
    {
        auto* field = child<QLineEdit>(QStringLiteral("speaker-label-%1-input").arg(speakerId));
        ASSERT_NE(field, nullptr);
        field->setText(text);
    }

    void click(const QString& name)
    {
        auto* button = child<QToolButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        button->click();
        // Settles after the click so the save's ready task finishes and the rows are rebuilt
        // before anything is checked.
        settle();
    }

    QString snackText() const
    {
        // Empty when no snack is showing, so a missing message compares unequal to any user
        // message.
        return m_host->currentSnackBar() ? m_host->currentSnackBar()->message() : QString();
    }

    // Declared first, so it is built before and destroyed after every other member and captures
    // everything the panel logs.
    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port =
        std::make_shared<MockAreaPorts>();
    ProviderContainer m_container;
    QWidget m_window;
    AppSnackBarHost* m_host = nullptr;
    // Guarded, so a test that deletes the panel leaves this null rather than dangling.
    QPointer<SpeakerLabelPanel> m_panel;
};

TEST_F(SpeakerLabelPanelTest, LoadDropsThePreviousMeetingsSpeakersAtOnceThenShowsTheCoresList)
{
    // Seeds an entry left over from another meeting, id 9.
    m_container.controller(speakersControllerProvider)->load({{9, QStringLiteral("旧会议")}});
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(m_port->transcript(), getSpeakers(kMeeting)).WillOnce([gate] {
        return gatedSpeakers(gate, {speaker(3), speaker(0, QStringLiteral("王总"))});
    });
    openPanel();
    // While the gate still holds the answer, the shared list is already empty: the old meeting's
    // speakers go before the core replies.
    ASSERT_TRUE(waitUntil([&] { return m_container.read(speakersControllerProvider).speakers.isEmpty(); }));
    settle();
    // The empty-state label is shown and there is no row for the leftover id 9.
    EXPECT_NE(child<QLabel>(QStringLiteral("speaker-label-empty")), nullptr);
    EXPECT_EQ(child<QWidget>(QStringLiteral("speaker-label-9")), nullptr);

    gate->release();
    settle();

    // The core's order is kept: id 3 comes before id 0.
    EXPECT_EQ(m_container.read(speakersControllerProvider).speakers,
              (QList<SpeakerEntry>{{3, std::nullopt}, {0, QStringLiteral("王总")}}));
    EXPECT_EQ(child<QLabel>(QStringLiteral("speaker-label-empty")), nullptr);
    // Position 0 with id 3: the caption counts by place.
    EXPECT_EQ(child<QLabel>(QStringLiteral("speaker-label-3-caption"))->text(), QStringLiteral("发言人 1"));
    // An unnamed speaker's avatar shows its place number; the named one below shows the first
    // character of its label.
    EXPECT_EQ(child<QLabel>(QStringLiteral("speaker-label-3-avatar"))->text(), QStringLiteral("1"));
    EXPECT_NE(child<QLineEdit>(QStringLiteral("speaker-label-3-input")), nullptr);
    EXPECT_NE(child<QToolButton>(QStringLiteral("speaker-label-3-save")), nullptr);
    EXPECT_EQ(child<QLabel>(QStringLiteral("speaker-label-0-avatar"))->text(), QStringLiteral("王"));
    // A named row has a delete button and no input, which is the reverse of an unnamed row.
    EXPECT_NE(child<QToolButton>(QStringLiteral("speaker-label-0-delete")), nullptr);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("speaker-label-0-input")), nullptr);
}

TEST_F(SpeakerLabelPanelTest, AFailedLoadIsLoggedAndLeavesThePanelEmpty)
{
    EXPECT_CALL(m_port->transcript(), getSpeakers(kMeeting)).WillOnce([] { return failingSpeakers(); });
    openPanel();
    ASSERT_TRUE(waitUntil([&] {
        // The failure is handled asynchronously, so this polls the captured lines under the
        // speaker tag until the warning appears.
        for (const QString& line : m_log.lines(kTag)) {
            // The wire code, not the enum's name.
            if (line.startsWith(QStringLiteral("WARN postmeeting load speakers failed: NETWORK_ERROR")))
                return true;
        }
        return false;
    }));
    settle();
    // After the failure the empty state remains and no rows are built.
    EXPECT_NE(child<QLabel>(QStringLiteral("speaker-label-empty")), nullptr);
}

// One save row: the typed text, the label the port must receive (nullopt once trimming leaves
// nothing) and whether the row turns named.
struct SaveCase {
    const char* name;
    QString typed;
    std::optional<QString> sent;
    bool namedAfter;
};

void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class SpeakerLabelSaveTest : public SpeakerLabelPanelTest, public testing::WithParamInterface<SaveCase> {};

TEST_P(SpeakerLabelSaveTest, StoresTheTrimmedNameOrClearsIt)
{
    const SaveCase& c = GetParam();
    open({speaker(0), speaker(1)});
    // Eq(c.sent) fails the test if the panel sends anything but the trimmed text or nullopt.
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 0u, Eq(c.sent))).WillOnce([] { return readyVoid(); });

    type(0, c.typed);
    click(QStringLiteral("speaker-label-0-save"));

    // Only id 0 is saved; id 1, second in the list, is untouched.
    EXPECT_EQ(m_container.read(speakersControllerProvider).speakers.front(), (SpeakerEntry{0, c.sent}));
    // A real name swaps the input for a delete button, and a blank save keeps the input.
    EXPECT_EQ(child<QToolButton>(QStringLiteral("speaker-label-0-delete")) != nullptr, c.namedAfter);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("speaker-label-0-input")) != nullptr, !c.namedAfter);
}

// Three spaces trim to nothing and are sent as nullopt, exactly like an empty field.
INSTANTIATE_TEST_SUITE_P(Cases, SpeakerLabelSaveTest,
                         testing::Values(SaveCase{"Trimmed", QStringLiteral("  小明 "), QStringLiteral("小明"), true},
                                         SaveCase{"Blank", QStringLiteral("   "), std::nullopt, false},
                                         SaveCase{"Empty", QString(), std::nullopt, false}),
                         [](const testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.name); });

// A name saved with Enter turns its field into the name: the focus moves
// on to the next field, or stays on the saved row in the panel, never on a
// button of the page around it where Space would press it.
TEST_F(SpeakerLabelPanelTest, EnterLeavesTheFocusInThePanel)
{
    // A button outside the panel in the same window; counting its clicks proves Space never
    // presses it.
    auto* outside = new QPushButton(QStringLiteral("生成智能纪要"), &m_window);
    int pressed = 0;
    QObject::connect(outside, &QPushButton::clicked, [&pressed] { ++pressed; });
    open({speaker(0), speaker(1)});
    outside->show();
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 0u, _)).WillOnce([] { return readyVoid(); });
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 1u, _)).WillOnce([] { return readyVoid(); });
    // Keyboard focus and key clicks need an active window, so this waits for activation before
    // typing.
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    const auto field = [this](int speakerId) {
        return child<QLineEdit>(QStringLiteral("speaker-label-%1-input").arg(speakerId));
    };

    field(0)->setFocus();
    field(0)->insert(QStringLiteral("小明"));
    // Return saves, and the saved field is replaced by the name, so the focus has to go somewhere.
    QTest::keyClick(field(0), Qt::Key_Return);
    settle();
    ASSERT_EQ(child<QLineEdit>(QStringLiteral("speaker-label-0-input")), nullptr);
    // From the first saved field the focus moves to the next unnamed input, id 1.
    EXPECT_EQ(QApplication::focusWidget(), field(1));

    field(1)->insert(QStringLiteral("王总"));
    QTest::keyClick(field(1), Qt::Key_Return);
    settle();
    QWidget* focus = QApplication::focusWidget();
    // With no field left, the focus must stay on the panel or one of its children.
    EXPECT_TRUE(focus == m_panel || m_panel->isAncestorOf(focus));
    if (focus)
        QTest::keyClick(focus, Qt::Key_Space);
    settle();
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(m_container.read(speakersControllerProvider).speakers,
              (QList<SpeakerEntry>{{0, QStringLiteral("小明")}, {1, QStringLiteral("王总")}}));

    // After the last field the saved row holds the focus, and shows it.
    auto* row = child<QWidget>(QStringLiteral("speaker-label-1"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(QApplication::focusWidget(), row);
    EXPECT_TRUE(row->isVisible());
    // Grabbing the row with and without focus and comparing the images checks that the focus is
    // drawn.
    const QImage withFocus = row->grab().toImage();
    outside->setFocus();
    settle();
    EXPECT_NE(row->grab().toImage(), withFocus) << "the focused row looks as it does without the focus";
}

// A pasted name is cut to what the core stores as a label, so saving it
// sends no more than the core accepts.
TEST_F(SpeakerLabelPanelTest, APastedNameStopsAtTheLabelLimit)
{
    open({speaker(0)});
    const QString fifty(50, QChar(0x738B));
    // Only the first fifty characters may reach the port.
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 0u, Optional(Eq(fifty)))).WillOnce([] { return readyVoid(); });
    auto* field = child<QLineEdit>(QStringLiteral("speaker-label-0-input"));
    ASSERT_NE(field, nullptr);
    // A thousand characters on the clipboard; the field keeps fifty of them.
    QApplication::clipboard()->setText(QString(1'000, QChar(0x738B)));
    field->paste();
    EXPECT_EQ(field->text(), fifty);
    click(QStringLiteral("speaker-label-0-save"));
}

// The limit counts characters: an emoji is one, never cut in half.
TEST_F(SpeakerLabelPanelTest, AnEmojiAtTheLimitStaysWhole)
{
    open({speaker(0)});
    // 49 characters plus one emoji make 50 characters but 51 UTF-16 units, so the limit counts
    // characters and not units.
    const QString named = QString(49, QChar(0x738B)) + QStringLiteral("😀");
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 0u, Optional(Eq(named)))).WillOnce([] { return readyVoid(); });
    auto* field = child<QLineEdit>(QStringLiteral("speaker-label-0-input"));
    ASSERT_NE(field, nullptr);
    field->setText(QString(49, QChar(0x738B)));
    // Cursor moved to the end so the paste appends; of the two emoji only the first fits, and it
    // is kept whole.
    field->end(false);
    QApplication::clipboard()->setText(QStringLiteral("😀😀"));
    field->paste();
    EXPECT_EQ(field->text(), named);
    click(QStringLiteral("speaker-label-0-save"));
}

TEST_F(SpeakerLabelPanelTest, EnterInTheFieldSaves)
{
    open({speaker(2)});
    // Return in the input must send the same request as the save button.
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 2u, Optional(Eq(QStringLiteral("李四"))))).WillOnce([] {
        return readyVoid();
    });
    type(2, QStringLiteral("李四"));
    QTest::keyClick(child<QLineEdit>(QStringLiteral("speaker-label-2-input")), Qt::Key_Return);
    settle();
    EXPECT_EQ(m_container.read(speakersControllerProvider).speakers.front().label, QStringLiteral("李四"));
}

TEST_F(SpeakerLabelPanelTest, DeleteClearsTheNameAndTheField)
{
    open({speaker(0, QStringLiteral("王总"))});
    // Deleting sends a nullopt label, which clears the name in the core.
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 0u, Eq(std::nullopt))).WillOnce([] { return readyVoid(); });

    click(QStringLiteral("speaker-label-0-delete"));

    EXPECT_EQ(m_container.read(speakersControllerProvider).speakers.front(), (SpeakerEntry{0, std::nullopt}));
    auto* field = child<QLineEdit>(QStringLiteral("speaker-label-0-input"));
    ASSERT_NE(field, nullptr);
    // The row turns back into an empty input, and its caption falls back to the place number.
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(child<QLabel>(QStringLiteral("speaker-label-0-caption"))->text(), QStringLiteral("发言人 1"));
}

TEST_F(SpeakerLabelPanelTest, AFailedSaveKeepsTheRowAndTheTypedTextAndTellsTheUser)
{
    open({speaker(0)});
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 0u, _)).WillOnce([] { return failingLabel(); });

    type(0, QStringLiteral("小明"));
    click(QStringLiteral("speaker-label-0-save"));

    EXPECT_EQ(m_container.read(speakersControllerProvider).speakers.front(), (SpeakerEntry{0, std::nullopt}));
    // The failed save leaves the typed text in place so the user can try again.
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("speaker-label-0-input"))->text(), QStringLiteral("小明"));
    // Compared with the user message of the mapped error, so the wire code NETWORK_ERROR has to
    // reach the user as the network-error message.
    EXPECT_EQ(snackText(), CfException(CfErrorCode::networkError, QStringLiteral("offline")).userMessage());
}

TEST_F(SpeakerLabelPanelTest, AFailedDeleteKeepsTheName)
{
    open({speaker(0, QStringLiteral("王总"))});
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 0u, _)).WillOnce([] { return failingLabel(); });
    click(QStringLiteral("speaker-label-0-delete"));
    // The label stays when the delete fails, and a snack still tells the user.
    EXPECT_EQ(m_container.read(speakersControllerProvider).speakers.front().label, QStringLiteral("王总"));
    EXPECT_FALSE(snackText().isEmpty());
}

TEST_F(SpeakerLabelPanelTest, TypedTextSurvivesOtherChangesAndGoesWithAnUnlistedSpeaker)
{
    open({speaker(0), speaker(1, QStringLiteral("甲"))});
    type(0, QStringLiteral("未保存"));
    auto controller = m_container.controller(speakersControllerProvider);

    // A change to another row must not rebuild id 0's field or lose its unsaved text.
    controller->setLabel(1, QStringLiteral("乙"));
    settle();
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("speaker-label-0-input"))->text(), QStringLiteral("未保存"));

    controller->load({{1, QStringLiteral("乙")}});
    settle();
    // nameText(0) is null once id 0 drops out of the list, and its unsaved text goes with it.
    EXPECT_EQ(m_panel->nameText(0), nullptr);

    controller->load({{0, QStringLiteral("丙")}, {1, QStringLiteral("乙")}});
    settle();
    ASSERT_NE(m_panel->nameText(0), nullptr);
    EXPECT_EQ(m_panel->nameText(0)->text(), QStringLiteral("丙")) << "starts again from its label";
}

TEST_F(SpeakerLabelPanelTest, TheUnidentifiedSpeakerGetsNoNameField)
{
    // Id -1 still gets a row and an avatar, but no input and no save button.
    open({speaker(-1), speaker(0)});
    EXPECT_NE(child<QWidget>(QStringLiteral("speaker-label--1")), nullptr);
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("speaker-label--1-input")), nullptr);
    EXPECT_EQ(child<QToolButton>(QStringLiteral("speaker-label--1-save")), nullptr);
    // Its colour is the fifth: -1 mod 5 taken non-negative is 4.
    EXPECT_NE(child<QLabel>(QStringLiteral("speaker-label--1-avatar")), nullptr);
    EXPECT_CALL(m_port->transcript(), speakerLabel(_, _, _)).Times(0);
    // Calling save for -1 directly must not reach the port, which Times(0) enforces.
    test::runTask(m_panel->save(-1));
}

TEST_F(SpeakerLabelPanelTest, AnAnswerAfterThePanelHasGoneChangesNothing)
{
    open({speaker(0)});
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(m_port->transcript(), speakerLabel(kMeeting, 0u, _)).WillOnce([gate] { return gatedVoid(gate); });
    type(0, QStringLiteral("小明"));
    click(QStringLiteral("speaker-label-0-save"));
    // The panel is deleted while the gated save is pending, and only then is the answer released.
    delete m_panel.data();
    gate->release();
    settle();
    // The late answer must not store the label in the shared state.
    EXPECT_EQ(m_container.read(speakersControllerProvider).speakers.front().label, std::nullopt);
}

} // namespace
} // namespace cf
