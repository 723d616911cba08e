/*
 * Turns the core's progress stream of one backup run into calls on a BackupRunHost. follow
 * subscribes to the stream of an export or an import and folds each event into the held view with
 * nextProgressView, passing each new view to the host. It turns an error into the direction's user
 * text and reports the stream's end. Only one subscription is held, so starting a run cancels the
 * listener of the run before it.
 */
#include "features/migration/logic/backup_run_controller.h"

#include <utility>

#include "features/migration/logic/backup_service.h"

namespace cf {

BackupRunController::BackupRunController(std::shared_ptr<const BackupService> service, BackupRunHost& host)
    : m_service(std::move(service))
    , m_host(host)
{
}

// The core's run goes on; only its listener stops.
BackupRunController::~BackupRunController()
{
    if (m_subscription)
        m_subscription->cancel();
}

QCoro::Task<Result<BackupPreviewInfo>> BackupRunController::preview(QString filePath, QString password) const
{
    // The shared pointer is copied into the coroutine frame, so the service outlives the await
    // even when the controller is destroyed first.
    const std::shared_ptr<const BackupService> service = m_service;
    co_return co_await service->preview(filePath, password);
}

void BackupRunController::runExport(const QString& filePath, const QString& password, const QString& phoneMasked)
{
    follow(BackupDirection::exportBackup, m_service->exportBackup(filePath, password, phoneMasked));
}

void BackupRunController::runImport(const QString& filePath, const QString& password)
{
    follow(BackupDirection::importBackup, m_service->importBackup(filePath, password));
}

void BackupRunController::follow(BackupDirection direction, Stream<BackupProgressEvent> stream)
{
    // Cancelling first leaves only the newest stream's listener in place.
    if (m_subscription)
        m_subscription->cancel();
    m_direction = direction;
    // A fresh view drops the previous run's fraction and notice, since nextProgressView builds on
    // the view it is given.
    m_view = BackupProgressView{QStringLiteral("准备中…"), 0, std::nullopt};
    m_subscription = stream.listen(
        [this](const BackupProgressEvent& event) {
            m_view = nextProgressView(m_direction, event, m_view);
            m_host.progressed(m_view);
        },
        [this](std::exception_ptr error) { m_host.failed(streamFailureText(m_direction, std::move(error))); },
        [this] {
            // The subscription is reset before the host hears of the end, so neither the
            // destructor nor a later follow cancels a stream that has already finished.
            m_subscription.reset();
            m_host.finished();
        });
}

} // namespace cf
