/*
 * Drives the transcript drawer of the post-meeting page, where at most one segment is open for
 * editing. The typed text is kept in m_editText; the open id and the saving, switching and
 * replacing flags live in the view state. Edits, replace-all and undo go through the edit
 * controller, starring through the transcript controller, and hotwords through the hotword
 * service. Results and errors reach the user through the host. Each awaiting method takes a
 * QPointer to itself and checks it after resuming, because the drawer may be destroyed meanwhile.
 */
#include "features/postmeeting/logic/transcript_drawer_controller.h"

#include <memory>
#include <utility>

#include <QPointer>

#include "core/config/preferences_service.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "features/postmeeting/logic/postmeeting_transcript_controller.h"
#include "features/postmeeting/logic/postmeeting_transcript_edit_controller.h"
#include "features/postmeeting/logic/recording_preference.h"
#include "features/postmeeting/logic/transcript_drawer_items.h"
#include "features/terms/logic/hotword_service.h"
#include "platform/state/provider_container.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("transcript_drawer");

// The user's text for a failed call: the core's own for its refusals, a
// plain one when something else went wrong, which is logged as unexpected.
QString failureMessage(const Fail& failure, bool alive, const QString& operation, const QString& plainMessage)
{
    if (!failure.isUnexpected())
        return failure.error().userMessage();
    // alive is false once the controller is gone; the message is then not logged, and callers
    // return without showing it.
    if (alive)
        cfError(kTag, operation + QStringLiteral(" 未预期异常: ") + failure.error().message());
    return plainMessage;
}

} // namespace

TranscriptDrawerController::TranscriptDrawerController(TranscriptDrawerServices services, QString meetingId,
                                                       bool editable, TranscriptDrawerHost& host,
                                                       PostMeetingStatsSink stats)
    : StateController(TranscriptDrawerViewState{})
    , m_services(std::move(services))
    , m_meetingId(std::move(meetingId))
    , m_editable(editable)
    , m_host(host)
    , m_stats(std::move(stats))
{
    // Passing this as the context limits the listener and the first read to the controller's
    // lifetime.
    followRecordingEnabled(m_services.preferences, this, [this](bool enabled) {
        update([enabled](TranscriptDrawerViewState& s) { s.recordingEnabled = enabled; });
    });
}

TranscriptDrawerController::~TranscriptDrawerController() = default;


void TranscriptDrawerController::setEditText(const QString& text)
{
    m_editText = text;
}

// Looks the id up in the transcript controller's current state, so the answer follows the latest
// reload. Returns nullopt when there is no transcript controller or the segment is gone.
std::optional<TranscriptSegment> TranscriptDrawerController::currentSegment(const QString& segmentId) const
{
    if (!m_services.transcript)
        return std::nullopt;
    for (const TranscriptSegment& segment : m_services.transcript->state().segments) {
        if (segment.segmentId == segmentId)
            return segment;
    }
    return std::nullopt;
}

QCoro::Task<void> TranscriptDrawerController::startEdit(QString segmentId)
{
    const TranscriptDrawerViewState& now = state();
    // Refused while a save, switch or replace is running, and when the drawer is read-only.
    // Reopening the segment already open does nothing.
    if (!m_editable || now.switching || now.saving || now.replacing)
        co_return;
    if (now.editingSegmentId == segmentId)
        co_return;
    // With no editor open, the segment opens directly. With another editor open, that editor's
    // text is saved first.
    if (!now.editingSegmentId) {
        if (const std::optional<TranscriptSegment> segment = currentSegment(segmentId))
            enterEdit(*segment);
        co_return;
    }
    co_await saveThenSwitch(segmentId);
}

void TranscriptDrawerController::enterEdit(const TranscriptSegment& segment)
{
    // cancelEdit runs first, so editSettled fires for any editor being replaced before the new id
    // is set.
    cancelEdit();
    m_editText = segment.text;
    update([&](TranscriptDrawerViewState& s) { s.editingSegmentId = segment.segmentId; });
}

void TranscriptDrawerController::cancelEdit()
{
    // When nothing is open this is a no-op and emits no editSettled.
    if (!state().editingSegmentId)
        return;
    m_editText.clear();
    update([](TranscriptDrawerViewState& s) { s.editingSegmentId.reset(); });
    emit editSettled();
}

bool TranscriptDrawerController::hasUnsavedEdit() const
{
    const TranscriptDrawerViewState& now = state();
    if (!now.editingSegmentId)
        return false;
    // A save or switch still in flight counts as unsaved until it answers.
    if (now.saving || now.switching)
        return true;
    // While the transcript reloads the editor waits for its segment with the
    // typed text; a segment gone after a reload has no editor left to keep.
    if (m_services.transcript && m_services.transcript->state().loading)
        return true;
    const std::optional<TranscriptSegment> segment = currentSegment(*now.editingSegmentId);
    // A segment gone from the transcript counts as nothing to keep.
    return segment && segment->text != m_editText;
}

bool TranscriptDrawerController::canSaveOpenEdit() const
{
    const TranscriptDrawerViewState& now = state();
    // Also false when the open segment no longer exists, because there is nothing left to save it
    // into.
    return now.editingSegmentId && !now.saving && !now.switching && currentSegment(*now.editingSegmentId).has_value();
}

QCoro::Task<bool> TranscriptDrawerController::saveEdit(QString segmentId)
{
    // Without this segment's editor there is no typed text; sending an
    // empty one would wipe the segment.
    if (state().saving || state().editingSegmentId != segmentId)
        co_return false;
    const QString newText = m_editText;
    const std::optional<TranscriptSegment> segment = currentSegment(segmentId);
    // A vanished segment is compared with an empty text, so an empty edit of it closes without a
    // call.
    const QString oldText = segment ? segment->text : QString();
    // Unchanged text needs no call and counts as a successful save.
    if (newText == oldText) {
        cancelEdit();
        co_return true;
    }
    const QPointer<TranscriptDrawerController> self(this);
    update([](TranscriptDrawerViewState& s) { s.saving = true; });
    const std::shared_ptr<TranscriptEditController> edits = have(m_services.edits);
    const Result<std::uint32_t> saved = co_await edits->updateSegment(m_meetingId, segmentId, newText, oldText);
    std::optional<QString> failure;
    if (const Fail* failed = saved.failure())
        failure = failureMessage(*failed, self, QStringLiteral("updateSegment"), QStringLiteral("保存失败，请重试"));
    if (!self)
        co_return false;
    // saving is cleared and editSettled emitted before any error is shown, so a failed save leaves
    // the editor open with its typed text.
    update([](TranscriptDrawerViewState& s) { s.saving = false; });
    emit editSettled();
    if (failure) {
        m_host.showError(*failure);
        co_return false;
    }
    // Zero rows changed means the core has no such segment; the editor stays open.
    if (saved.success()->value() == 0) {
        m_host.showError(QStringLiteral("该段已不存在，请刷新后重试"));
        co_return false;
    }
    // Replace-all and undo do not check the saving flag and may have closed the editor while the
    // save ran, so close it only if this segment is still open.
    if (state().editingSegmentId == segmentId)
        cancelEdit();
    m_stats.log(QStringLiteral("transcript_edited"), {});
    co_return true;
}

QCoro::Task<void> TranscriptDrawerController::saveThenSwitch(QString nextId)
{
    const QPointer<TranscriptDrawerController> self(this);
    // switching is set first, so startEdit, undo, replaceAll and canSaveOpenEdit hold off until
    // the switch ends.
    update([](TranscriptDrawerViewState& s) { s.switching = true; });
    // Precondition: an editor is open, which startEdit checks before calling.
    const QString openId = *state().editingSegmentId;
    // The open segment vanished, so there is nothing to save and the switch only opens the next
    // segment.
    if (!currentSegment(openId)) {
        cancelEdit();
        if (const std::optional<TranscriptSegment> next = currentSegment(nextId))
            enterEdit(*next);
    } else {
        const bool saved = co_await saveEdit(openId);
        if (!self)
            co_return;
        // A failed save keeps the old editor with its text and does not open the next segment.
        if (saved) {
            // The refreshed copy, so the editor shows what the core holds now.
            if (const std::optional<TranscriptSegment> next = currentSegment(nextId))
                enterEdit(*next);
        }
    }
    // Cleared on every path where the controller survives, followed by editSettled.
    update([](TranscriptDrawerViewState& s) { s.switching = false; });
    emit editSettled();
}

QCoro::Task<void> TranscriptDrawerController::replaceAll(QString find, QString replacement)
{
    // An empty search string is dropped before any call.
    if (state().switching || state().replacing || find.isEmpty())
        co_return;
    const QPointer<TranscriptDrawerController> self(this);
    // Any open editor is closed, discarding its typed text, before the replace starts.
    cancelEdit();
    update([](TranscriptDrawerViewState& s) { s.replacing = true; });
    const std::shared_ptr<TranscriptEditController> edits = have(m_services.edits);
    const Result<ReplaceAllResult> replaced = co_await edits->replaceAll(m_meetingId, find, replacement);
    std::optional<QString> failure;
    if (const Fail* failed = replaced.failure())
        failure = failureMessage(*failed, self, QStringLiteral("replaceAll"), QStringLiteral("替换失败，请重试"));
    if (!self)
        co_return;
    update([](TranscriptDrawerViewState& s) { s.replacing = false; });
    if (failure) {
        m_host.showError(*failure);
        co_return;
    }
    std::optional<QString> hotword;
    // The trimmed replacement is offered as a hotword only when hotwordEligible accepts the
    // untrimmed text.
    if (hotwordEligible(replacement))
        hotword = replacement.trimmed();
    m_host.showReplaced(QStringLiteral("已替换 %1 处").arg(replaced.success()->value().replacedCount), hotword);
}

QCoro::Task<void> TranscriptDrawerController::undo()
{
    // Refused only during a switch; an open editor is dropped together with its typed text.
    if (state().switching)
        co_return;
    const QPointer<TranscriptDrawerController> self(this);
    // Its "撤销" would otherwise take back the change before this one.
    m_host.dismissReplaced();
    cancelEdit();
    const std::shared_ptr<TranscriptEditController> edits = have(m_services.edits);
    const Result<std::optional<QString>> undone = co_await edits->undo(m_meetingId);
    if (const Fail* failed = undone.failure()) {
        // Failures are logged and shown only while the controller exists; for either kind of
        // failure, the shown text comes from transcriptUndoFailedMessage.
        if (failed->isUnexpected() && self)
            cfError(kTag, QStringLiteral("undo 未预期异常: ") + failed->error().message());
        if (self)
            m_host.showError(transcriptUndoFailedMessage(*failed));
        co_return;
    }
    if (!self)
        co_return;
    // With no label returned, nothing is shown.
    if (const std::optional<QString>& label = undone.success()->value())
        m_host.showSuccess(QStringLiteral("已撤销：") + *label);
}

QCoro::Task<void> TranscriptDrawerController::addHotword(QString word)
{
    const QPointer<TranscriptDrawerController> self(this);
    // The current notice is cleared before the call.
    m_host.dismissNotice();
    const std::shared_ptr<const HotwordService> hotwords = have(m_services.hotwords);
    const QString meetingId = m_meetingId;
    const Result<void> added = co_await hotwords->addUserCorrection(meetingId, word);
    std::optional<QString> failure;
    if (const Fail* failed = added.failure())
        failure = failureMessage(*failed, self, QStringLiteral("addHotword"), QStringLiteral("加入热词失败，请重试"));
    if (!self)
        co_return;
    if (failure) {
        m_host.showError(*failure);
        co_return;
    }
    m_host.showSuccess(QStringLiteral("「") + word + QStringLiteral("」已加入热词，下场会议自动生效"));
}

QCoro::Task<void> TranscriptDrawerController::toggleKey(QString segmentId)
{
    const QPointer<TranscriptDrawerController> self(this);
    const std::shared_ptr<PostMeetingTranscriptController> transcript = have(m_services.transcript);
    // nullopt signals failure; the new keyed value itself is not used here.
    const std::optional<bool> keyed = co_await transcript->toggleKey(m_meetingId, segmentId);
    if (!self)
        co_return;
    if (!keyed) {
        m_host.showError(QStringLiteral("标记保存失败，请重试"));
        co_return;
    }
    // Logged for both starring and unstarring.
    m_stats.log(QStringLiteral("transcript_starred"), {});
}

} // namespace cf
