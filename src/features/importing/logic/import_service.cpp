/*
 * Wraps the core's import and meetings ports so that each call answers a Result instead of
 * throwing; guardServiceCall logs any failure under the tag "importing". upload builds the core's
 * upload stream inside the guarded call and subscribes to it, turning each stream error into a
 * Fail for onFailure. findMeeting lists every meeting and picks the one with the requested id. The
 * provider builds the service from a single API port, passed as both ports.
 */
#include "features/importing/logic/import_service.h"

#include <algorithm>
#include <utility>

#include "core/errors/cf_exception.h"
#include "core/errors/guard_service_call.h"
#include "core/providers/core_providers.h"
#include "native/api_error.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("importing");

// The port returns a stream, which is listened to at once. onItem receives the items; a wrapper
// turns each error into a Fail through guardStreamError under the step "importAudioUpload".
QCoro::Task<StreamSubscription> listenToUpload(std::shared_ptr<const ImportPort> port, ImportUpload upload,
                                               std::function<void(const ImportProgress&)> onItem,
                                               std::function<void(const Fail&)> onFailure)
{
    const Stream<ImportProgress> stream = port->importAudioUpload(upload.path, upload.meetingId, upload.title,
                                                                  upload.agenda, upload.participants, upload.materials);
    co_return stream.listen(std::move(onItem), [onFailure = std::move(onFailure)](std::exception_ptr error) {
        onFailure(guardStreamError(kTag, QStringLiteral("importAudioUpload"), std::move(error)));
    });
}

} // namespace

ImportService::ImportService(std::shared_ptr<const ImportPort> importing, std::shared_ptr<const MeetingsPort> meetings)
    : m_importing(std::move(importing))
    , m_meetings(std::move(meetings))
{
}

QCoro::Task<Result<QString>> ImportService::newMeetingId() const
{
    // The calls capture by reference only: see src/platform/async/README.md.
    const std::shared_ptr<const MeetingsPort> meetings = m_meetings;
    // The lambda captures by reference the local copy held in this coroutine's frame, so the port
    // stays alive across the await even if the service is destroyed meanwhile.
    co_return co_await guardServiceCall(kTag, QStringLiteral("generateMeetingId"),
                                        [&] { return meetings->generateMeetingId(); });
}

QCoro::Task<Result<StreamSubscription>> ImportService::upload(ImportUpload upload,
                                                              std::function<void(const ImportProgress&)> onItem,
                                                              std::function<void(const Fail&)> onFailure) const
{
    const std::shared_ptr<const ImportPort> importing = m_importing;
    // The upload and both callbacks are moved into listenToUpload inside the guarded call, so a
    // throw from the port's start becomes a failed Result instead of reaching the caller.
    co_return co_await guardServiceCall(kTag, QStringLiteral("importAudioUpload"), [&] {
        return listenToUpload(importing, std::move(upload), std::move(onItem), std::move(onFailure));
    });
}

QCoro::Task<Result<std::optional<Meeting>>> ImportService::findMeeting(QString meetingId) const
{
    const std::shared_ptr<const MeetingsPort> meetings = m_meetings;
    // A failed listing is passed on unchanged as this call's failure.
    const Result<QList<Meeting>> listed =
        co_await guardServiceCall(kTag, QStringLiteral("listMeetings"), [&] { return meetings->listMeetings(); });
    if (const Fail* failure = listed.failure())
        co_return Result<std::optional<Meeting>>(*failure);
    const QList<Meeting>& list = listed.success()->value();
    // Linear search by id. If the list held duplicates, the first match would win.
    const auto found = std::find_if(list.cbegin(), list.cend(), [&](const Meeting& m) { return m.id == meetingId; });
    // No match is a success holding an empty optional, which stays distinct from a failed listing.
    if (found == list.cend())
        co_return Result<std::optional<Meeting>>(Success(std::optional<Meeting>()));
    co_return Result<std::optional<Meeting>>(Success(std::optional<Meeting>(*found)));
}

bool ImportService::isCloudDisabled(const Fail& failure)
{
    // Only the error code is compared; the message plays no part.
    return failure.error().code() == CfErrorCode::cloudDisabled;
}

const Provider<std::shared_ptr<const ImportService>>
    importServiceProvider("importServiceProvider", [](Ref ref) -> std::shared_ptr<const ImportService> {
        // ref.watch ties this service to apiPortProvider. The one port serves both the import and
        // the meetings roles.
        const std::shared_ptr<const ConferaApiPort> port = ref.watch(apiPortProvider);
        return std::make_shared<ImportService>(port, port);
    });

} // namespace cf
