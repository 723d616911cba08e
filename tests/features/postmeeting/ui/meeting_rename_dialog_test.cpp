// The rename dialog on a scripted core: the field's start, limit and gate,
// Enter not saving, and what a save, a cancel, a closed opener and a core
// failure store, answer and show.

#include "features/postmeeting/ui/meeting_rename_dialog.h"

#include <memory>
#include <optional>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>

#include "core/errors/cf_exception.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "core/services/meeting_service.h"
#include "native/api_error.h"
#include "native/generated/mock_meetings_port.h"
#include "platform/async/stream.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {

namespace {

using testing::_;

// Typing as a keyboard does, for text beyond Latin-1.
void type(QWidget* field, const QString& text)
{
    // sendEvent delivers the key press synchronously, so the field has handled the text by the
    // time type returns.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
}

// The shared optional outlives this call while the spawned coroutine runs. It stays empty until
// the dialog's task finishes, then holds its answer.
QCoro::Task<void> record(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> answer)
{
    *answer = co_await task;
}

} // namespace

class MeetingRenameDialogTest final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProviderContainer> m_container;
    // A NiceMock, so calls the test has not set up do not produce warnings.
    std::shared_ptr<testing::NiceMock<MockMeetingsPort>> m_port;
    std::unique_ptr<StreamController<MeetingState>> m_meetingStates;
    QPointer<QWidget> m_window;
    // The dialog is opened against this widget, and deleting it drives the closed-opener path.
    QPointer<QWidget> m_opener;
    AppSnackBarHost* m_host = nullptr;
    std::shared_ptr<std::optional<bool>> m_answer;
    // Each (meeting id, title) pair the port received for a rename, in call order.
    QList<QPair<QString, QString>> m_renames;

    // The dialog's task is spawned and not awaited, so the test can drive the open dialog. It is
    // then found by object name under m_window.
    MeetingRenameDialog* open(const QString& title)
    {
        m_answer = std::make_shared<std::optional<bool>>();
        spawn(record(
            showMeetingRenameDialog(m_opener, composeRenameMeetingSource(*m_container), title, QStringLiteral("m1")),
            m_answer));
        return m_window->findChild<MeetingRenameDialog*>(QStringLiteral("meeting-rename-dialog"));
    }

    static QLineEdit* field(QWidget* dialog) { return dialog->findChild<QLineEdit*>(QStringLiteral("meeting-rename-field")); }
    static QPushButton* button(QWidget* dialog, const char* key)
    {
        return dialog->findChild<QPushButton*>(QString::fromLatin1(key));
    }
    static QString counter(QWidget* dialog)
    {
        return dialog->findChild<QLabel*>(QStringLiteral("meeting-rename-counter"))->text();
    }

    bool answered() { return test::waitUntil([this] { return m_answer->has_value(); }); }

    QString snackText() const
    {
        // A null bar means no snack is showing, which reads as an empty string.
        const AppSnackBar* bar = m_host->currentSnackBar();
        return bar ? bar->message() : QString();
    }

private slots:
    void init()
    {
        m_container = std::make_unique<ProviderContainer>();
        m_port = std::make_shared<testing::NiceMock<MockMeetingsPort>>();
        m_meetingStates = std::make_unique<StreamController<MeetingState>>();
        // The service gets the mock port and null for its other two dependencies, and meeting
        // states come from a controller the test owns.
        m_container->overrideWith(meetingServiceProvider,
                                  [this](Ref) { return std::make_shared<const MeetingService>(m_port, nullptr, nullptr); });
        m_container->overrideWith(meetingStateStreamProvider, [this](Ref) { return m_meetingStates->stream(); });
        m_renames.clear();
        // By default a rename succeeds at once and is recorded. coreFailureShowsItsUserMessage
        // replaces this with a failure.
        ON_CALL(*m_port, meetingRename(_, _)).WillByDefault([this](const QString& id, const QString& title) {
            m_renames.append({id, title});
            return test::readyVoid();
        });
        ON_CALL(*m_port, listMeetings()).WillByDefault([] { return test::ready(QList<Meeting>{}); });
        m_window = new QWidget;
        m_window->resize(900, 600);
        m_opener = new QWidget(m_window);
        m_host = new AppSnackBarHost(m_window);
        m_window->show();
    }

    void cleanup()
    {
        // The bars go before the window that holds them.
        m_host->clearSnackBars();
        delete m_host;
        // Posted deferred deletes are run here so that anything queued with deleteLater is gone
        // before the window goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete m_window;
        // The container goes first, because its provider lambdas capture this and read m_port and
        // m_meetingStates.
        m_container.reset();
        m_meetingStates.reset();
        m_port.reset();
    }

    void longTitleOpensCutAndTypingStaysWithinTheLimit()
    {
        // Sixty copies of one CJK character open as the first fifty, with the counter full, and
        // typing one more character at the end changes nothing.
        MeetingRenameDialog* dialog = open(QString(60, QChar(0x4F1A)));
        QVERIFY(dialog);
        QCOMPARE(field(dialog)->text(), QString(50, QChar(0x4F1A)));
        QCOMPARE(counter(dialog), QStringLiteral("50/50"));
        field(dialog)->end(false);
        type(field(dialog), QStringLiteral("议"));
        QCOMPARE(field(dialog)->text(), QString(50, QChar(0x4F1A)));

        // Forty-nine letters and a two-unit emoji bring the counter to 50/50, not 51.
        field(dialog)->setText(QString(49, QLatin1Char('a')));
        type(field(dialog), QString::fromUtf8("\xF0\x9F\x98\x80"));
        QCOMPARE(counter(dialog), QStringLiteral("50/50"));
        // Rejecting the dialog answers false.
        dialog->reject();
        QVERIFY(answered());
        QCOMPARE(*m_answer, false);
    }

    void saveIsGatedOnTextAndEnterDoesNotSave()
    {
        MeetingRenameDialog* dialog = open(QStringLiteral("周会"));
        QVERIFY(dialog);
        QVERIFY(button(dialog, "meeting-rename-confirm")->isEnabled());
        // Blank text disables confirm, yet the counter still counts the three spaces untrimmed.
        field(dialog)->setText(QStringLiteral("   "));
        QVERIFY(!button(dialog, "meeting-rename-confirm")->isEnabled());
        QCOMPARE(counter(dialog), QStringLiteral("3/50"));
        field(dialog)->setText(QStringLiteral("周会"));
        // drainEvents lets Return be fully handled before the test checks that the dialog is still
        // open, unanswered and has stored nothing.
        QTest::keyClick(field(dialog), Qt::Key_Return);
        test::drainEvents();
        QVERIFY(dialog->isVisible());
        QVERIFY(!m_answer->has_value());
        QVERIFY(m_renames.isEmpty());
        button(dialog, "meeting-rename-cancel")->click();
        QVERIFY(answered());
        QCOMPARE(*m_answer, false);
        QVERIFY(m_renames.isEmpty());
    }

    void saveStoresTheTrimmedTitle()
    {
        MeetingRenameDialog* dialog = open(QStringLiteral("周会"));
        QVERIFY(dialog);
        field(dialog)->setText(QStringLiteral("  季度复盘  "));
        button(dialog, "meeting-rename-confirm")->click();
        QVERIFY(answered());
        QCOMPARE(*m_answer, true);
        QCOMPARE(m_renames, (QList<QPair<QString, QString>>{{QStringLiteral("m1"), QStringLiteral("季度复盘")}}));
        QCOMPARE(snackText(), QStringLiteral("已重命名"));
    }

    void openerClosedDuringTheDialogStoresNothing()
    {
        MeetingRenameDialog* dialog = open(QStringLiteral("周会"));
        QVERIFY(dialog);
        field(dialog)->setText(QStringLiteral("新标题"));
        // The opener is deleted while the dialog is still open. Confirming then answers false,
        // sends no rename and shows a snack saying the page closed and the rename was not
        // submitted.
        delete m_opener;
        button(dialog, "meeting-rename-confirm")->click();
        QVERIFY(answered());
        QCOMPARE(*m_answer, false);
        QVERIFY(m_renames.isEmpty());
        QCOMPARE(snackText(), QStringLiteral("页面已关闭，重命名未提交"));
    }

    void coreFailureShowsItsUserMessage()
    {
        // The failing port makes the dialog show the user message that CfException derives from
        // this ApiError, as an error snack.
        const ApiError refused(QStringLiteral("NOT_FOUND"), QStringLiteral("no meeting"));
        ON_CALL(*m_port, meetingRename(_, _)).WillByDefault([refused](const QString&, const QString&) {
            return test::failingVoid(refused);
        });
        MeetingRenameDialog* dialog = open(QStringLiteral("周会"));
        QVERIFY(dialog);
        button(dialog, "meeting-rename-confirm")->click();
        QVERIFY(answered());
        QCOMPARE(*m_answer, false);
        QCOMPARE(snackText(), CfException::fromApiError(refused).userMessage());
        QCOMPARE(m_host->currentSnackBar()->type(), AppSnackBarType::error);
    }
};

} // namespace cf

QTEST_MAIN(cf::MeetingRenameDialogTest)
#include "meeting_rename_dialog_test.moc"
