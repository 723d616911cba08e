// The backup dialogs' calls over a scripted core: the progress a run's
// events fold into, the text of a failed run, and the password check.

#include "features/migration/logic/backup_run_controller.h"

#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include "core/log_capture.h"
#include "core/ready_tasks.h"
#include "features/migration/logic/backup_service.h"
#include "native/api_error.h"
#include "native/bridge/core_errors.h"
#include "native/generated/mock_area_ports.h"
#include "native/generated/mock_backup_port.h"
#include "support/run_task.h"

namespace cf {
namespace {

using testing::_;
using testing::Return;

// A host that keeps every callback, so a test can count views, failures and ends once the run is
// over.
class RecordingRunHost final : public BackupRunHost {
public:
    void progressed(const BackupProgressView& view) override { views.push_back(view); }
    void failed(const QString& text) override { failures.push_back(text); }
    // Tests wait on this count to know the stream was consumed to its end.
    void finished() override { ++ends; }

    std::vector<BackupProgressView> views;
    QStringList failures;
    int ends = 0;
};

class BackupRunControllerTest : public testing::Test {
protected:
    test::LogCapture m_log;
    std::shared_ptr<MockAreaPorts> m_port = std::make_shared<MockAreaPorts>();
    RecordingRunHost m_host;
    // Declared after m_port and m_host because fixture members are built in declaration order, and
    // the controller needs both.
    BackupRunController m_controller{std::make_shared<BackupService>(m_port), m_host};
};

TEST_F(BackupRunControllerTest, AnExportsEventsFoldIntoTextAndFractionUntilItEnds)
{
    StreamController<BackupProgressEvent> progress;
    // The port takes the password first, then the path and the label, while runExport takes the
    // path first.
    EXPECT_CALL(m_port->backup(), backupExport(QString("password1"), QString("/tmp/a.cfb"), QString("138****5678")))
        .WillOnce(Return(progress.stream()));
    m_controller.runExport(QStringLiteral("/tmp/a.cfb"), QStringLiteral("password1"), QStringLiteral("138****5678"));
    progress.add({QStringLiteral("db"), 25, 100, QString()});
    progress.add({QStringLiteral("snapshot"), 0, 0, QString()});
    progress.add({QStringLiteral("done"), 0, 0, QString()});
    progress.close();
    // The stream is read asynchronously. waitUntil polls until finished arrives, and the ASSERT
    // stops the test if it never does.
    ASSERT_TRUE(test::waitUntil([&] { return m_host.ends == 1; }));
    // Three events give three views. Closing the stream adds no view; it only leads to finished.
    ASSERT_EQ(m_host.views.size(), 3u);
    EXPECT_DOUBLE_EQ(m_host.views[0].fraction, 0.25);
    // A stage without bytes keeps the bar where it was.
    EXPECT_DOUBLE_EQ(m_host.views[1].fraction, 0.25);
    // done sets 1 whatever the bar showed before.
    EXPECT_DOUBLE_EQ(m_host.views[2].fraction, 1);
    EXPECT_TRUE(m_host.failures.isEmpty());
}

TEST_F(BackupRunControllerTest, ARestoreThatFailsSaysSoInTheUsersWords)
{
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupImport(QString("/tmp/a.cfb"), QString("password1")))
        .WillOnce(Return(progress.stream()));
    m_controller.runImport(QStringLiteral("/tmp/a.cfb"), QStringLiteral("password1"));
    // The error item becomes a single failure, the fixed import retry text, followed by finished.
    progress.addError(std::make_exception_ptr(CoreMessageError(QStringLiteral("磁盘已满"))));
    progress.close();
    ASSERT_TRUE(test::waitUntil([&] { return m_host.ends == 1; }));
    EXPECT_EQ(m_host.failures, QStringList{QStringLiteral("导入失败，请重试")});
}

TEST_F(BackupRunControllerTest, ARunWhoseControllerWentTellsNobody)
{
    StreamController<BackupProgressEvent> progress;
    EXPECT_CALL(m_port->backup(), backupImport(_, _)).WillOnce(Return(progress.stream()));
    // A controller of its own instead of the fixture's, so it can be destroyed in the middle of a
    // run.
    auto controller = std::make_unique<BackupRunController>(std::make_shared<BackupService>(m_port), m_host);
    controller->runImport(QStringLiteral("/tmp/a.cfb"), QStringLiteral("password1"));
    // Destroying the controller before any event arrives must cut the host off from the run.
    controller.reset();
    progress.add({QStringLiteral("import_db"), 1, 2, QString()});
    progress.close();
    // Runs the queued deliveries, so the empty checks below show that nothing was delivered, not
    // just that nothing has arrived yet.
    test::drainEvents();
    EXPECT_TRUE(m_host.views.empty());
    EXPECT_EQ(m_host.ends, 0);
}

TEST_F(BackupRunControllerTest, ThePreviewAnswersTheSummaryOrTheFailure)
{
    const BackupPreviewInfo info{QStringLiteral("u1"), QStringLiteral("138****5678"), 1, 2, 3, 4,
                                 QStringLiteral("1.0")};
    // The first call answers info and the second fails with an ApiError; two WillOnce clauses
    // expect exactly two calls, in that order.
    EXPECT_CALL(m_port->backup(), backupPreview(QString("/tmp/a.cfb"), _))
        .WillOnce([info](const QString&, const QString&) { return test::ready(info); })
        .WillOnce([](const QString&, const QString&) {
            return test::failing<BackupPreviewInfo>(
                ApiError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("wrong password")));
        });
    const Result<BackupPreviewInfo> shown =
        test::runTask(m_controller.preview(QStringLiteral("/tmp/a.cfb"), QStringLiteral("password1")));
    ASSERT_TRUE(shown.isSuccess());
    EXPECT_EQ(shown.success()->value(), info);
    // A failed preview comes back as a Result with its failure set, not as an exception escaping
    // the task.
    EXPECT_TRUE(test::runTask(m_controller.preview(QStringLiteral("/tmp/a.cfb"), QStringLiteral("wrong"))).failure());
}

} // namespace
} // namespace cf
