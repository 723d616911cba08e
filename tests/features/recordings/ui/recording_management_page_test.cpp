// The recordings page over a scripted port: the list and its states, export
// through the save picker, the deletes with their confirmations, and how
// failures are told.

#include "features/recordings/ui/recording_management_page.h"

#include <coroutine>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <utility>

#include <gmock/gmock.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QWheelEvent>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest/QTest>

#include "core/format/meeting_time.h"
#include "core/log_capture.h"
#include "core/port_override.h"
#include "core/providers/core_providers.h"
#include "core/ready_tasks.h"
#include "features/recordings/logic/recording_format.h"
#include "features/recordings/logic/recording_list_model.h"
#include "features/recordings/ui/recording_list_view.h"
#include "features/recordings/ui/recording_save_picker.h"
#include "native/api_error.h"
#include "native/bridge/core_errors.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_recordings_port.h"
#include "platform/state/provider_container.h"
#include "support/run_task.h"
#include "support/widget_lookup.h"
#include "support/window_clicks.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_snack_bar.h"

namespace cf {
namespace {

using test::failing;
using test::ready;
using test::readyVoid;
using test::waitUntil;
using testing::_;

// The page logs under this tag, and m_log.lines filters the captured records by it.
const QString kTag = QStringLiteral("recording_mgmt");
// 86,400,000 ms is 24 × 60 × 60 × 1000.
constexpr std::int64_t kDayMs = 86'400'000;

using test::Gate;
using test::GateAwaiter;

// The task stays suspended until the test releases the gate, so a test can look at the page while
// a core call is still pending, for example with the spinner showing.
template <typename T>
QCoro::Task<T> gated(std::shared_ptr<Gate> gate, T value)
{
    co_await GateAwaiter{*gate};
    co_return value;
}

QCoro::Task<void> gatedVoid(std::shared_ptr<Gate> gate)
{
    co_await GateAwaiter{*gate};
}

// The error comes out of the task as a failing core call would, not out of the mocked call itself;
// the co_return makes this a coroutine.
QCoro::Task<void> rethrowingVoid(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}

QCoro::Task<std::uint32_t> rethrowingCount(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return 0u;
}

// One more minute is taken off so the time lies clearly past the day boundary: daysAgo(1) is 24
// hours and 1 minute before now, and daysAgo(31) falls before a 30-day cutoff.
std::int64_t daysAgo(int days)
{
    return QDateTime::currentMSecsSinceEpoch() - days * kDayMs - 60'000;
}

class RecordingManagementPageTest : public testing::Test {
protected:
    RecordingManagementPageTest()
    {
        // Every port the container gives out is the mock, so each core call below is scripted by
        // EXPECT_CALL or ON_CALL.
        test::usePort(m_container, m_port);
        m_container.overrideWith(recordingSavePickerProvider, [this](Ref) -> RecordingSavePicker {
            // Each request is stored for later checks, and the answer is m_pickedPath, where
            // nullopt acts as a cancelled dialog.
            return [this](QWidget*, RecordingSaveRequest request) -> QCoro::Task<std::optional<QString>> {
                m_saveRequests.push_back(std::move(request));
                return ready(m_pickedPath);
            };
        });
        m_window.resize(720, 640);
    }

    // m_page is a QPointer, so it is null when a test has already deleted the page, and deleting
    // null does nothing.
    ~RecordingManagementPageTest() override
    {
        // Dialogs left open belong to the window and go with it.
        delete m_page.data();
    }

    void open(const QList<RecordingInfo>& recordings)
    {
        // RetiresOnSaturation means calls after the first load go to newer expectations, such as
        // those from reloadsWith, and are not counted as extra calls to this one.
        EXPECT_CALL(m_port->recordings(), listRecordings()).WillOnce([recordings] { return ready(recordings); }).RetiresOnSaturation();
        openPage();
        // The assertion only leaves this helper on failure; the test body then carries on.
        ASSERT_TRUE(waitUntil([&] { return !m_page->state().loading; }));
    }

    void openPage()
    {
        m_page = new RecordingManagementPage(m_container, nullptr, &m_window);
        m_page->resize(m_window.size());
        m_window.show();
    }

    // Each later load answers with `recordings`.
    void reloadsWith(const QList<RecordingInfo>& recordings)
    {
        // WillRepeatedly without Times allows any number of later loads, none included.
        EXPECT_CALL(m_port->recordings(), listRecordings()).WillRepeatedly([recordings] { return ready(recordings); });
    }

    template <typename W>
    W* key(const QString& name)
    {
        auto* widget = m_window.findChild<W*>(name);
        // A missing widget is recorded as a failure, but null is still returned, so callers that
        // use the result crash on it.
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    template <typename W>
    W* waitForKey(const QString& name)
    {
        return test::waitForChild<W>(m_window, name);
    }

    bool shown(const QString& name) const
    {
        // isVisible is true only when the widget and every ancestor are shown, so an empty state
        // hidden by its parent counts as not shown.
        const auto* widget = m_window.findChild<QWidget*>(name);
        return widget && widget->isVisible();
    }

    RecordingListView* list() { return key<RecordingListView>(QStringLiteral("recording-list")); }

    // The meeting ids of the rows the list shows, in their order.
    QStringList rowKeys()
    {
        // Rows are drawn by a delegate, so the test reads the model instead of looking for row
        // widgets; RowKeyRole holds each row's meeting id.
        auto* model = static_cast<RecordingListModel*>(list()->model());
        model->flush();
        QStringList keys;
        for (int row = 0; row < model->rowCount(); ++row)
            keys.append(model->index(row).data(RowKeyRole).toString());
        return keys;
    }

    QModelIndex rowOf(const QString& meetingId)
    {
        auto* model = static_cast<RecordingListModel*>(list()->model());
        model->flush();
        // The row is found by its meeting id rather than its position, so a changed order still
        // finds the right row.
        return model->index(int(model->rowIndexOfKey(meetingId)));
    }

    // Where a part of the row of `meetingId` lies in the list's viewport.
    QPoint pointOn(const QString& meetingId, RecordingRowPart part)
    {
        // Called only for its flush, so the rectangle asked for belongs to the current rows.
        rowKeys();
        QRect row;
        // An empty rectangle means the row has not been laid out yet.
        EXPECT_TRUE(waitUntil([&] { return !(row = list()->rowRect(meetingId)).isEmpty(); })) << meetingId.toStdString();
        switch (part) {
        case RecordingRowPart::exportButton:
            return RecordingRowDelegate::exportButtonRect(row).center();
        case RecordingRowPart::deleteButton:
            return RecordingRowDelegate::deleteButtonRect(row).center();
        default:
            // Any other part stands for the row's body: a point 80 px in from the left edge on the
            // row's middle line.
            return {row.left() + 80, row.center().y()};
        }
    }

    void tapRow(const QString& meetingId, RecordingRowPart part)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, pointOn(meetingId, part));
    }

    QString toolTipAt(QPoint position)
    {
        QWidget* viewport = list()->viewport();
        // A synthetic tooltip event at the point acts like hovering there; when no tooltip appears
        // the result is an empty string.
        QHelpEvent help(QEvent::ToolTip, position, viewport->mapToGlobal(position));
        QApplication::sendEvent(viewport, &help);
        // QToolTip is shared by the whole application, so the text read is that of the tooltip
        // this event opened.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // Both confirm dialogs are AppConfirmDialog children of the window, so this waits for the
    // first one to appear.
    AppConfirmDialog* confirmDialog() { return test::waitForChild<AppConfirmDialog>(m_window); }

    static QString dialogMessage(AppConfirmDialog* dialog)
    {
        return dialog->findChild<QLabel*>(QStringLiteral("app-confirm-dialog-message"))->text();
    }

    static QString dialogTitle(AppConfirmDialog* dialog)
    {
        return dialog->findChild<QLabel*>(QStringLiteral("app-confirm-dialog-title"))->text();
    }

    QString snackBar() const
    {
        // currentSnackBar is null when nothing has been shown, which reads here as an empty
        // message.
        AppSnackBar* bar = m_host.currentSnackBar();
        return bar ? bar->message() : QString();
    }

    bool waitForSnackBar() { return waitUntil([&] { return !snackBar().isEmpty(); }); }

    // The capture is declared first, so it is built before the page exists and records every line
    // the page writes.
    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    ProviderContainer m_container;
    QWidget m_window;
    // Members are destroyed in reverse order, so the host goes before the window it sits on.
    AppSnackBarHost m_host{&m_window};
    QPointer<RecordingManagementPage> m_page;
    std::optional<QString> m_pickedPath;
    std::vector<RecordingSaveRequest> m_saveRequests;
};

// 1536 bytes made one day ago; its label uses the first eight characters of the id, as the delete
// dialog's message shows.
const RecordingInfo kFirst{QStringLiteral("5f0c2a8e-3b1d-4c6e-9a7f-1e2d3c4b5a69"), 1536, daysAgo(1)};
// 2 × 1024 × 1024 bytes is shown as 2.0 MB, and 40 days is older than the 7- and 30-day cutoffs.
const RecordingInfo kSecond{QStringLiteral("abc1234"), 2 * 1024 * 1024, daysAgo(40)};

TEST_F(RecordingManagementPageTest, ListsOneRowPerRecordingInTheCoresOrder)
{
    // The id's first eight characters are exactly <b>x</b>, so the label drops the trailing y and
    // keeps the tags as plain text.
    const RecordingInfo markup{QStringLiteral("<b>x</b>y"), 10, daysAgo(3)};
    open({kSecond, kFirst, markup});

    EXPECT_TRUE(shown(QStringLiteral("recording-list")));
    EXPECT_TRUE(shown(QStringLiteral("recording-batch-bar")));
    // The rows keep the order the core gave, which here is not sorted by date.
    EXPECT_EQ(rowKeys(), (QStringList{QStringLiteral("abc1234"), kFirst.meetingId, markup.meetingId}));

    // Details join the size, here 2.0 MB for 2,097,152 bytes, and the formatted creation time with
    // a middle dot.
    EXPECT_EQ(rowOf(kSecond.meetingId).data(RecordingListModel::DetailsRole).toString(),
              QStringLiteral("2.0 MB · ") + formatMeetingTime(kSecond.createdAtMs));
    EXPECT_EQ(rowOf(markup.meetingId).data(RecordingListModel::LabelRole).toString(), QStringLiteral("录音 <b>x</b>"));
    // Markup in a label is shown as the text it is.
    const QString labelTip = toolTipAt(pointOn(markup.meetingId, RecordingRowPart::body));
    // The tooltip is rich text, so the tags have to appear escaped to be shown as characters.
    EXPECT_TRUE(labelTip.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;"))) << labelTip.toStdString();

    EXPECT_EQ(toolTipAt(pointOn(kSecond.meetingId, RecordingRowPart::exportButton)), QStringLiteral("导出"));
    EXPECT_EQ(toolTipAt(pointOn(kSecond.meetingId, RecordingRowPart::deleteButton)), QStringLiteral("删除"));
    // One batch button for each of the 7-, 30- and 90-day cutoffs, each labelled with its day
    // count.
    for (const int days : {7, 30, 90})
        EXPECT_EQ(key<QPushButton>(QStringLiteral("recording-batch-%1").arg(days))->text(),
                  QString::number(days) + QStringLiteral("天前"));
}

TEST_F(RecordingManagementPageTest, AnEmptyListShowsTheNoteWithoutTheBar)
{
    // With no recordings, the note replaces both the list and the batch bar.
    open({});
    EXPECT_TRUE(shown(QStringLiteral("recording-empty")));
    EXPECT_EQ(key<QLabel>(QStringLiteral("recording-empty"))->text(), QStringLiteral("暂无录音文件"));
    EXPECT_FALSE(shown(QStringLiteral("recording-batch-bar")));
    EXPECT_FALSE(shown(QStringLiteral("recording-list")));
}

TEST_F(RecordingManagementPageTest, AFailedLoadIsRetriedThroughTheSpinnerToTheList)
{
    // The first load fails; retiring the expectation lets the retry's own expectation answer the
    // next load.
    EXPECT_CALL(m_port->recordings(), listRecordings())
        .WillOnce([] { return failing<QList<RecordingInfo>>(CoreGenericError("database is locked")); })
        .RetiresOnSaturation();
    openPage();
    ASSERT_TRUE(waitUntil([&] { return !m_page->state().loading; }));
    EXPECT_TRUE(shown(QStringLiteral("recording-load-error")));
    EXPECT_EQ(key<QLabel>(QStringLiteral("recording-load-error"))->text(), QStringLiteral("加载录音列表失败"));
    // A failed load writes exactly one warning, which carries the core's message.
    EXPECT_EQ(m_log.lines(kTag), std::vector<QString>{QStringLiteral("WARN loadRecordings failed: database is locked")});

    auto gate = std::make_shared<Gate>();
    // The retry's load is held at the gate, so the page stays in its loading state until the test
    // lets it through.
    EXPECT_CALL(m_port->recordings(), listRecordings()).WillOnce([gate] { return gated(gate, QList<RecordingInfo>{kFirst}); });
    key<QPushButton>(QStringLiteral("recording-retry"))->click();
    // Pressing retry clears the old error and shows the spinner while the load is held.
    EXPECT_TRUE(shown(QStringLiteral("recording-loading")));
    EXPECT_FALSE(m_page->state().loadError.has_value());

    gate->release();
    EXPECT_TRUE(shown(QStringLiteral("recording-list")));
    EXPECT_EQ(rowKeys(), QStringList{kFirst.meetingId});
}

TEST_F(RecordingManagementPageTest, PullingTheListDownAtItsTopLoadsAgain)
{
    open({kFirst});
    reloadsWith({kFirst, kSecond});
    QWidget* viewport = list()->viewport();
    // The point lies near the top of the list, which starts scrolled all the way up.
    const QPointF at(100, 20);
    for (int notch = 0; notch < 2; ++notch) {
        // Each event is one notch of +120 in angle delta, a scroll up; two of them at the top of
        // the list count as a pull and start a new load.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EXPECT_TRUE(waitUntil([&] { return m_page->state().recordings.size() == 2; }));
}

TEST_F(RecordingManagementPageTest, ALoadKeepsTheRowsOfUnchangedRecordingsOnly)
{
    // It differs from kSecond only in size, so only that row's data should change.
    const RecordingInfo resized{kSecond.meetingId, kSecond.sizeBytes + 1, kSecond.createdAtMs};
    open({kFirst, kSecond});
    QAbstractItemModel* model = list()->model();
    // The row's identity is kept, so the test can show that an unchanged recording keeps its row
    // instead of getting a new one.
    const QVariant firstIdentity = rowOf(kFirst.meetingId).data(RowIdentityRole);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    reloadsWith({kFirst, resized});
    // runTask waits for the load itself, so no polling is needed before the checks.
    test::runTask(m_page->load());
    rowKeys();
    // No reset and a single dataChanged spanning row 1 alone mean only the resized recording was
    // updated.
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.first().at(1).value<QModelIndex>().row(), 1);
    EXPECT_EQ(rowOf(kFirst.meetingId).data(RowIdentityRole), firstIdentity);
    EXPECT_EQ(rowOf(kSecond.meetingId).data(RecordingListModel::DetailsRole).toString(), recordingDetails(resized));

    // A new order is shown as it comes.
    reloadsWith({resized, kFirst});
    test::runTask(m_page->load());
    EXPECT_EQ(rowKeys(), (QStringList{kSecond.meetingId, kFirst.meetingId}));
    EXPECT_EQ(rowOf(kSecond.meetingId).data(RecordingListModel::DetailsRole).toString(), recordingDetails(resized));
}

TEST_F(RecordingManagementPageTest, ExportCopiesToTheChosenPathAndTellsWhere)
{
    open({kFirst});
    // A path with non-ASCII folder names; the message shows it as truncatePath gives it.
    const QString path = QStringLiteral("/home/用户/文档/会议录音/confera_recording_") + kFirst.meetingId
        + QStringLiteral(".wav");
    m_pickedPath = path;
    EXPECT_CALL(m_port->recordings(), exportRecording(kFirst.meetingId, path)).WillOnce([] { return readyVoid(); });

    tapRow(kFirst.meetingId, RecordingRowPart::exportButton);
    ASSERT_TRUE(waitForSnackBar());
    // A successful export shows a success snack bar with the truncated path.
    EXPECT_EQ(snackBar(), QStringLiteral("已导出到 ") + truncatePath(path));
    EXPECT_EQ(m_host.currentSnackBar()->type(), AppSnackBarType::success);
    ASSERT_EQ(m_saveRequests.size(), 1u);
    EXPECT_EQ(m_saveRequests[0].title, QStringLiteral("导出录音文件"));
    EXPECT_EQ(m_saveRequests[0].suggestedName, QStringLiteral("confera_recording_") + kFirst.meetingId + ".wav");
    EXPECT_EQ(m_saveRequests[0].extension, QStringLiteral("wav"));
    // The log keeps the full path, not the truncated one.
    EXPECT_EQ(m_log.lines(kTag), std::vector<QString>{QStringLiteral("INFO exported recording to ") + path});
}

TEST_F(RecordingManagementPageTest, ARelativeChoiceIsExportedAsAnAbsolutePath)
{
    open({kFirst});
    m_pickedPath = QStringLiteral("out.wav");
    // A relative choice is resolved against the current directory before it reaches the core.
    EXPECT_CALL(m_port->recordings(), exportRecording(kFirst.meetingId, QDir::current().absoluteFilePath(QStringLiteral("out.wav"))))
        .WillOnce([] { return readyVoid(); });
    tapRow(kFirst.meetingId, RecordingRowPart::exportButton);
    ASSERT_TRUE(waitForSnackBar());
}

TEST_F(RecordingManagementPageTest, CancellingTheSaveDialogShowsAndLogsNothing)
{
    open({kFirst});
    m_pickedPath = std::nullopt;
    EXPECT_CALL(m_port->recordings(), exportRecording(_, _)).Times(0);
    tapRow(kFirst.meetingId, RecordingRowPart::exportButton);
    // A short spin gives any late callback the chance to show a snack bar or write a log line,
    // which the checks would then catch.
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(m_saveRequests.size(), 1u);
    EXPECT_TRUE(snackBar().isEmpty());
    EXPECT_TRUE(m_log.lines(kTag).empty());
}

TEST_F(RecordingManagementPageTest, ATapOnTheRowExportsToo)
{
    open({kFirst});
    // The dialog is cancelled, so this test checks only that tapping the body asks for a save
    // path.
    m_pickedPath = std::nullopt;
    tapRow(kFirst.meetingId, RecordingRowPart::body);
    EXPECT_EQ(m_saveRequests.size(), 1u);
}

TEST_F(RecordingManagementPageTest, AConfirmedDeleteDeletesTellsAndLoadsAgain)
{
    open({kFirst, kSecond});
    reloadsWith({kSecond});
    EXPECT_CALL(m_port->recordings(), deleteRecording(kFirst.meetingId)).WillOnce([] { return readyVoid(); });

    tapRow(kFirst.meetingId, RecordingRowPart::deleteButton);
    AppConfirmDialog* dialog = confirmDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogTitle(dialog), QStringLiteral("删除录音"));
    // The message names the recording by its label, built from the first eight characters of the
    // id.
    EXPECT_EQ(dialogMessage(dialog), QStringLiteral("确定删除 \"录音 5f0c2a8e\" 的录音文件？\n此操作不可撤销。"));
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("删除"));
    EXPECT_EQ(dialog->cancelButton()->objectName(), QStringLiteral("recording-delete-cancel"));
    dialog->findChild<QPushButton*>(QStringLiteral("recording-delete-confirm"))->click();

    ASSERT_TRUE(waitForSnackBar());
    EXPECT_EQ(snackBar(), QStringLiteral("录音已删除"));
    // After a delete the page loads again, and the list then holds only what reloadsWith gave.
    ASSERT_TRUE(waitUntil([&] { return m_page->state().recordings == QList<RecordingInfo>{kSecond}; }));
    EXPECT_FALSE(rowKeys().contains(kFirst.meetingId));
    EXPECT_EQ(m_log.lines(kTag), std::vector<QString>{QStringLiteral("INFO deleted recording: ") + kFirst.meetingId});
}

TEST_F(RecordingManagementPageTest, ACancelledDeleteCallsNothing)
{
    open({kFirst});
    EXPECT_CALL(m_port->recordings(), deleteRecording(_)).Times(0);
    tapRow(kFirst.meetingId, RecordingRowPart::deleteButton);
    AppConfirmDialog* dialog = confirmDialog();
    ASSERT_NE(dialog, nullptr);
    const QPointer<AppConfirmDialog> closing(dialog);
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !closing || !closing->isVisible(); }));
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(snackBar().isEmpty());
}

TEST_F(RecordingManagementPageTest, ASwipeAsksToDeleteAndTheRowSpringsBack)
{
    open({kFirst});
    EXPECT_CALL(m_port->recordings(), deleteRecording(_)).Times(0);
    RecordingListView* view = list();
    QWidget* row = view->viewport();
    const QPointF start(pointOn(kFirst.meetingId, RecordingRowPart::deleteButton).x() - 8,
                        pointOn(kFirst.meetingId, RecordingRowPart::body).y());
    const QPointF end(start.x() - 200, start.y());
    QMouseEvent press(QEvent::MouseButtonPress, start, row->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(row, &press);
    QMouseEvent move(QEvent::MouseMove, end, row->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(row, &move);
    EXPECT_LT(view->swipeOffset(), 0);
    QMouseEvent release(QEvent::MouseButtonRelease, end, row->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(row, &release);

    AppConfirmDialog* dialog = confirmDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogTitle(dialog), QStringLiteral("删除录音"));
    dialog->cancelButton()->click();
    EXPECT_TRUE(waitUntil([&] { return view->swipeOffset() == 0; }));
    EXPECT_TRUE(m_saveRequests.empty()) << "a swipe is not a tap";
}

TEST_F(RecordingManagementPageTest, DeleteByAgeAsksWithTheLocalCountAndTellsTheCoresCount)
{
    // The confirmation counts from the rows on screen: kSecond at 40 days and older at 31 days are
    // both past 30 days, so it says about 2, while kFirst at 1 day is not.
    open({kFirst, kSecond, {QStringLiteral("older"), 1, daysAgo(31)}});
    reloadsWith({kFirst});
    // The core is asked with the day count as given and answers 0, which is the count the snack
    // bar then reports.
    EXPECT_CALL(m_port->recordings(), deleteRecordingsBefore(30u)).WillOnce([] { return ready<std::uint32_t>(0); });

    key<QPushButton>(QStringLiteral("recording-batch-30"))->click();
    AppConfirmDialog* dialog = confirmDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogTitle(dialog), QStringLiteral("删除 30 天前的录音"));
    EXPECT_EQ(dialogMessage(dialog), QStringLiteral("将删除约 2 个录音文件，此操作不可撤销。"));
    EXPECT_EQ(dialog->cancelButton()->objectName(), QStringLiteral("recording-batch-cancel"));
    dialog->findChild<QPushButton*>(QStringLiteral("recording-batch-confirm"))->click();

    ASSERT_TRUE(waitForSnackBar());
    EXPECT_EQ(snackBar(), QStringLiteral("已删除 0 个录音文件"));
    EXPECT_TRUE(waitUntil([&] { return m_page->state().recordings == QList<RecordingInfo>{kFirst}; }));
    EXPECT_EQ(m_log.lines(kTag),
              std::vector<QString>{QStringLiteral("INFO batch deleted 0 recordings before 30 days")});
}

TEST_F(RecordingManagementPageTest, DeleteByAgeWithNothingOlderOnlyTellsSo)
{
    open({kFirst});
    EXPECT_CALL(m_port->recordings(), deleteRecordingsBefore(_)).Times(0);
    // Only kFirst is listed, one day old, so nothing is older than 7 days.
    key<QPushButton>(QStringLiteral("recording-batch-7"))->click();

    // With nothing older, a notice appears instead of the confirm dialog; its only button carries
    // the batch-cancel name, and the core is never called.
    auto* ok = waitForKey<QPushButton>(QStringLiteral("recording-batch-cancel"));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("知道了"));
    EXPECT_EQ(ok->window()->windowTitle(), QStringLiteral("删除 7 天前的录音"));
    // A short notice keeps the card's minimum width instead of shrinking to its text.
    EXPECT_GE(ok->window()->width(), 320);
    EXPECT_EQ(ok->window()->findChild<QLabel*>(QStringLiteral("recording-batch-notice-message"))->text(),
              QStringLiteral("没有 7 天前的录音文件。"));
    // No confirm dialog is opened for this case.
    EXPECT_EQ(m_window.findChild<AppConfirmDialog*>(), nullptr);
    ok->click();
    // Closing the notice removes it from the window, so its button can no longer be found.
    EXPECT_TRUE(waitUntil([&] { return m_window.findChild<QPushButton*>(QStringLiteral("recording-batch-cancel")) == nullptr; }));
}

TEST_F(RecordingManagementPageTest, TheNothingOlderNoticeClosesOnAClickOutside)
{
    open({kFirst});
    // Both windows have to be exposed before the clicks, or the clicks inside and outside would
    // land nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    key<QPushButton>(QStringLiteral("recording-batch-7"))->click();
    auto* ok = waitForKey<QPushButton>(QStringLiteral("recording-batch-cancel"));
    ASSERT_NE(ok, nullptr);
    auto* notice = qobject_cast<QDialog*>(ok->window());
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice));
    // A click inside the notice keeps it open; only a click outside closes it.
    test::clickInsideDialog(notice);
    EXPECT_TRUE(notice->isVisible());
    test::clickOutsideDialog(notice);
    EXPECT_TRUE(waitUntil([&] { return m_window.findChild<QPushButton*>(QStringLiteral("recording-batch-cancel")) == nullptr; }));
}

TEST_F(RecordingManagementPageTest, AResultAfterThePageHasGoneIsDropped)
{
    open({kFirst});
    m_pickedPath = QStringLiteral("/tmp/out.wav");
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(m_port->recordings(), exportRecording(_, _)).WillOnce([gate] { return gatedVoid(gate); });
    tapRow(kFirst.meetingId, RecordingRowPart::exportButton);
    // The page is deleted while the export is still held at the gate, before any result arrives.
    delete m_page.data();
    gate->release();
    test::spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(snackBar().isEmpty());
    // No snack bar appears for a page that is gone, but the export's log line is still written
    // once the core finishes.
    EXPECT_EQ(m_log.lines(kTag), std::vector<QString>{QStringLiteral("INFO exported recording to /tmp/out.wav")});
}

// Each visit has a controller of its own, so a page opened after another
// (of the same account or, after a logout, of the next) starts from nothing
// and shows only what its own load finds.
TEST_F(RecordingManagementPageTest, EachVisitStartsFromNothingAndShowsOnlyItsOwnLoad)
{
    open({kFirst});
    // The first page is deleted before the second is built, so nothing is carried over through a
    // live widget.
    delete m_page.data();
    auto gate = std::make_shared<Gate>();
    EXPECT_CALL(m_port->recordings(), listRecordings()).WillOnce([gate] {
        return gated(gate, QList<RecordingInfo>{kSecond});
    });
    openPage();
    // Made after the window was shown, the page shows once told to.
    m_page->show();
    // Until its own load returns, the new page shows the spinner and holds no recordings, even
    // though the earlier page had loaded kFirst.
    EXPECT_TRUE(shown(QStringLiteral("recording-loading")));
    EXPECT_TRUE(m_page->state().recordings.isEmpty());
    gate->release();
    EXPECT_TRUE(shown(QStringLiteral("recording-list")));
    EXPECT_EQ(rowKeys(), QStringList{kSecond.meetingId});
}

enum class Operation { exportOne, deleteOne, deleteByAge };

// One scripted failure: the operation to start, a factory for the error the core throws, the
// single expected log line and the expected snack bar text.
struct FailureCase {
    const char* name;
    Operation operation;
    std::function<std::exception_ptr()> error;
    // The only line expected under kTag after the failure.
    const char* logLine;
    const char* snackBar;
    // What the log keeps of the core's message beside the code.
    const char* logged = nullptr;
};

class RecordingFailureTest : public RecordingManagementPageTest, public testing::WithParamInterface<FailureCase> {
protected:
    // Every operation acts on kSecond, the only listed recording; for the 7-day batch, its 40 days
    // make the confirmation count 1, so the dialog appears and is confirmed.
    void start(Operation operation)
    {
        switch (operation) {
        case Operation::exportOne:
            m_pickedPath = QStringLiteral("/tmp/out.wav");
            tapRow(kSecond.meetingId, RecordingRowPart::exportButton);
            return;
        case Operation::deleteOne:
            tapRow(kSecond.meetingId, RecordingRowPart::deleteButton);
            confirm(QStringLiteral("recording-delete-confirm"));
            return;
        case Operation::deleteByAge:
            key<QPushButton>(QStringLiteral("recording-batch-7"))->click();
            confirm(QStringLiteral("recording-batch-confirm"));
            return;
        }
    }

    void confirm(const QString& confirmKey)
    {
        // With no dialog nothing is clicked, and the test then fails while waiting for the snack
        // bar.
        if (AppConfirmDialog* dialog = confirmDialog())
            dialog->findChild<QPushButton*>(confirmKey)->click();
    }
};

TEST_P(RecordingFailureTest, IsLoggedAndToldWithoutLoadingAgain)
{
    const FailureCase& c = GetParam();
    open({kSecond});
    // The factory is copied into each action, so every call throws a new exception object.
    const auto error = c.error;
    // ON_CALL gives each operation its failing default, while the EXPECT_CALLs below set how often
    // each one may be called.
    ON_CALL(m_port->recordings(), exportRecording(_, _)).WillByDefault([error](const QString&, const QString&) {
        return rethrowingVoid(error());
    });
    ON_CALL(m_port->recordings(), deleteRecording(_)).WillByDefault([error](const QString&) { return rethrowingVoid(error()); });
    ON_CALL(m_port->recordings(), deleteRecordingsBefore(_)).WillByDefault([error](std::uint32_t) { return rethrowingCount(error()); });
    EXPECT_CALL(m_port->recordings(), exportRecording(_, _)).Times(c.operation == Operation::exportOne ? 1 : 0);
    EXPECT_CALL(m_port->recordings(), deleteRecording(_)).Times(c.operation == Operation::deleteOne ? 1 : 0);
    EXPECT_CALL(m_port->recordings(), deleteRecordingsBefore(_)).Times(c.operation == Operation::deleteByAge ? 1 : 0);
    // Zero loads means a failed operation must not start a new load of the list.
    EXPECT_CALL(m_port->recordings(), listRecordings()).Times(0);

    start(c.operation);
    ASSERT_TRUE(waitForSnackBar());
    EXPECT_EQ(snackBar(), QString::fromUtf8(c.snackBar));
    EXPECT_EQ(m_host.currentSnackBar()->type(), AppSnackBarType::error);
    EXPECT_EQ(m_log.lines(kTag), std::vector<QString>{QString::fromUtf8(c.logLine)});
    if (c.logged) {
        ASSERT_FALSE(m_log.records().empty());
        // The record's error field holds the core's message beside the code, and it is checked for
        // the expected part.
        EXPECT_THAT(m_log.records().back().error.value_or(QString()).toStdString(), testing::HasSubstr(c.logged));
    }
}

// gtest prints a parameter with this function, so a failing case is reported by its name.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// A new exception_ptr is made on each call from the stored copy of the error.
template <typename E>
std::function<std::exception_ptr()> thrown(E error)
{
    return [error] { return std::make_exception_ptr(error); };
}

// ApiError cases are logged as warnings with their code, and BAD_REQUEST shows the core's message;
// other INTERNAL_ERROR cases and ASR_SESSION_BUSY show fixed texts of the page; any other
// exception, CoreGenericError included, is logged as an error with a retry message for that
// operation; each test takes its name from the case.
INSTANTIATE_TEST_SUITE_P(
    Failures, RecordingFailureTest,
    testing::Values(
        FailureCase{"ExportMissing", Operation::exportOne,
                    thrown(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("录音文件不存在"))),
                    "WARN exportRecording failed: BAD_REQUEST", "录音文件不存在"},
        FailureCase{"ExportTyped", Operation::exportOne,
                    thrown(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("无法读取录音文件"))),
                    "WARN exportRecording failed: INTERNAL_ERROR", "出现未知错误，请重试"},
        FailureCase{"DeleteMissing", Operation::deleteOne,
                    thrown(ApiError(QStringLiteral("BAD_REQUEST"), QStringLiteral("录音文件不存在"))),
                    "WARN deleteRecording failed: BAD_REQUEST", "录音文件不存在"},
        // Told from the core's own value, not read out of its reason.
        FailureCase{"ExportToAFolderThatCannotBeWritten", Operation::exportOne,
                    thrown(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("无法写入所选文件夹，请选择其他位置"))),
                    "WARN exportRecording failed: INTERNAL_ERROR", "无法写入所选文件夹，请选择其他位置",
                    "无法写入所选文件夹"},
        FailureCase{"ExportInternal", Operation::exportOne,
                    thrown(ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("导出录音失败：write failed: EIO"))),
                    "WARN exportRecording failed: INTERNAL_ERROR", "出现未知错误，请重试", "write failed: EIO"},
        FailureCase{"ExportUnexpected", Operation::exportOne, thrown(std::runtime_error("disk full")),
                    "ERROR exportRecording 未预期异常: disk full", "导出失败，请重试"},
        // The core keeps the recording of the meeting being recorded.
        FailureCase{"DeleteTyped", Operation::deleteOne,
                    thrown(ApiError(QStringLiteral("ASR_SESSION_BUSY"), QStringLiteral("该会议正在录音"))),
                    "WARN deleteRecording failed: ASR_SESSION_BUSY", "已有会议正在进行转写，请先结束当前会议"},
        FailureCase{"DeleteUnexpected", Operation::deleteOne, thrown(std::runtime_error("io")),
                    "ERROR deleteRecording 未预期异常: io", "删除失败，请重试"},
        FailureCase{"DeleteByAgeGeneric", Operation::deleteByAge, thrown(CoreGenericError("database is locked")),
                    "ERROR deleteRecordingsBefore 未预期异常: database is locked", "批量删除失败，请重试"}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace cf
