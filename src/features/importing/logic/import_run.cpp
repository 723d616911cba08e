/*
 * Runs one import once its form is confirmed: it asks the core for a meeting id, starts the upload
 * through ImportService, and then spawns a terms lane that prepares the hotwords and marks the
 * meeting's phrase table done. Each step reports to an ImportRunWatcher. Reports that start or
 * fail a step first check shown(); upload items and upload failures check present(). A page that
 * was left therefore hears nothing more. The run and its lane keep their own shared_ptr copies of
 * both services, so they can finish after the ImportRun and its page are destroyed.
 */
#include "features/importing/logic/import_run.h"

#include <functional>
#include <utility>

#include "features/terms/logic/hotword_service.h"
#include "platform/async/spawn.h"

namespace cf {

namespace {

// Goes on with the core after the page is left: it holds its own reference
// to its service.
QCoro::Task<void> runTermsLane(std::shared_ptr<const HotwordService> hotwords, QString meetingId,
                               HotwordSources sources, std::shared_ptr<ImportRunWatcher> watcher)
{
    // The prepared result carries the phrase id and the hotwords that markPhrasesDone uses below.
    // A failed extraction is only reported to the watcher; the lane goes on.
    const PreparedHotwords prepared = co_await hotwords->prepare(meetingId, sources, HotwordUse::import);
    if (prepared.extractionFailed && watcher->shown())
        watcher->termsSkipped();
    // When prepare gave no phrase id, an empty QString is passed. The call is made in every case,
    // since marking the phrase table done is what lets the transcription begin.
    const Result<void> done =
        co_await hotwords->markPhrasesDone(meetingId, prepared.phraseId.value_or(QString()), prepared.hotwords);
    Q_UNUSED(done) // Logged by the service; the import goes on without its phrase table.
    if (watcher->shown())
        watcher->termsDone(meetingId);
}

} // namespace

ImportRun::ImportRun(std::shared_ptr<const ImportService> importing, std::shared_ptr<const HotwordService> hotwords)
    : m_importing(std::move(importing))
    , m_hotwords(std::move(hotwords))
{
}

QCoro::Task<std::optional<StreamSubscription>> ImportRun::start(ImportUpload upload, HotwordSources sources,
                                                                std::shared_ptr<ImportRunWatcher> watcher) const
{
    // Everything below may outlive the page that owns this object: it works
    // on its own references.
    const std::shared_ptr<const ImportService> importing = m_importing;
    const std::shared_ptr<const HotwordService> hotwords = m_hotwords;

    // A failed id is reported only to a page still shown. After a success, shown() is checked
    // again, so a page left while the id was generated gets no upload.
    const Result<QString> generated = co_await importing->newMeetingId();
    if (const Fail* failure = generated.failure()) {
        if (watcher->shown())
            watcher->startFailed(*failure, QStringLiteral("generateMeetingId"));
        co_return std::nullopt;
    }
    if (!watcher->shown())
        co_return std::nullopt;
    const QString meetingId = generated.success()->value();
    // The caller leaves meetingId empty. The run fills it in here, before the upload, so the
    // upload goes under the generated id.
    upload.meetingId = meetingId;
    watcher->identified(meetingId);

    // These callbacks check present(), not shown(). A page that still exists but is hidden goes on
    // following its upload's progress and failure.
    const std::function<void(const ImportProgress&)> onItem = [watcher, meetingId](const ImportProgress& item) {
        if (watcher->present())
            watcher->uploadItem(meetingId, item);
    };
    const std::function<void(const Fail&)> onFailure = [watcher](const Fail& failure) {
        if (watcher->present())
            watcher->uploadFailed(failure);
    };
    // Named before the co_await: see src/platform/async/README.md.
    QCoro::Task<Result<StreamSubscription>> uploading = importing->upload(upload, onItem, onFailure);
    // A start refused by the core arrives as a failure here and is reported under its own step
    // name, separate from the id step.
    const Result<StreamSubscription> started = co_await uploading;
    if (const Fail* failure = started.failure()) {
        if (watcher->shown())
            watcher->startFailed(*failure, QStringLiteral("importAudioUpload start"));
        co_return std::nullopt;
    }
    StreamSubscription subscription = started.success()->value();
    // If the page went while the upload was starting, nothing holds the subscription to cancel it
    // later, so it is cancelled here and none is returned.
    if (!watcher->present()) {
        subscription.cancel();
        co_return std::nullopt;
    }
    // The lane starts only once the upload runs, and it is detached. Only the returned
    // subscription stays with the caller.
    spawn(runTermsLane(hotwords, meetingId, std::move(sources), watcher));
    co_return subscription;
}

} // namespace cf
