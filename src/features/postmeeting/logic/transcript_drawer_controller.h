#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>

#include "features/postmeeting/logic/postmeeting_stats_sink.h"
#include "features/postmeeting/logic/transcript_drawer_host.h"
#include "native/generated/core_types.h"
#endif
#include "platform/state/state_controller.h"

namespace cf {

class HotwordService;
class PostMeetingTranscriptController;
class PreferencesService;
class TranscriptEditController;

// What a transcript drawer works with: the meeting's transcript and undo
// stack it shares with the other drawer, and the services behind its stars,
// hotwords and the recording setting.
struct TranscriptDrawerServices {
    std::shared_ptr<PostMeetingTranscriptController> transcript;
    std::shared_ptr<TranscriptEditController> edits;
    std::shared_ptr<const HotwordService> hotwords;
    std::shared_ptr<PreferencesService> preferences;
    // Why the transcript and its services could not be had (no core yet):
    // the drawer still opens, and its edits, stars and hotwords fail with it.
    std::exception_ptr unavailable;
};

// What one transcript drawer is doing with its inline editor and its
// replace-all.
struct TranscriptDrawerViewState {
    // The segment whose inline editor is open.
    std::optional<QString> editingSegmentId;
    // The editor's save is on its way; a second press waits for it.
    bool saving = false;
    // The open editor is being saved before the next segment opens.
    bool switching = false;
    // A replace-all is on its way.
    bool replacing = false;
    // Recordings are kept: the wording of the network-gap tiles.
    bool recordingEnabled = false;

    bool operator==(const TranscriptDrawerViewState&) const = default;
};

// One drawer's logic without its widgets: inline editing with save before
// switching, replace-all and undo through the shared edit stack, stars,
// and adding a replacement as a hotword; it decides what the user is told
// and counts what was done. Two drawers of one meeting share the
// transcript and the undo stack; each has its own controller. An answer
// that arrives after the controller has gone changes nothing and shows
// nothing.
class TranscriptDrawerController final : public StateController<TranscriptDrawerViewState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptDrawerController)

public:
    TranscriptDrawerController(TranscriptDrawerServices services, QString meetingId, bool editable,
                               TranscriptDrawerHost& host, PostMeetingStatsSink stats = {});
    ~TranscriptDrawerController() override;

    const QString& meetingId() const { return m_meetingId; }
    bool isEditable() const { return m_editable; }

    // The open editor's text as typed; the segment's own text when it opens.
    const QString& editText() const { return m_editText; }
    void setEditText(const QString& text);

    // Opens the segment's editor; with another editor open, saves that one
    // first and opens this one only when the save went through.
    QCoro::Task<void> startEdit(QString segmentId);
    void cancelEdit();
    // Stores the open editor's text of `segmentId`; true when it was
    // stored or nothing had changed.
    QCoro::Task<bool> saveEdit(QString segmentId);
    QCoro::Task<void> replaceAll(QString find, QString replacement);
    QCoro::Task<void> undo();
    QCoro::Task<void> addHotword(QString word);
    QCoro::Task<void> toggleKey(QString segmentId);

    // An open editor holds text the core does not have yet (typed, or on
    // its way to the core).
    bool hasUnsavedEdit() const;
    // The open editor's segment is loaded and no save of it is on its way.
    bool canSaveOpenEdit() const;

signals:
    // The inline editor closed, or a save or a switch of it ended.
    void editSettled();

private:
    void enterEdit(const TranscriptSegment& segment);
    QCoro::Task<void> saveThenSwitch(QString nextId);
    std::optional<TranscriptSegment> currentSegment(const QString& segmentId) const;

    // `service`, or the reason the services could not be had, thrown.
    template <typename T>
    const T& have(const T& service) const
    {
        if (m_services.unavailable)
            std::rethrow_exception(m_services.unavailable);
        return service;
    }

    const TranscriptDrawerServices m_services;
    QString m_meetingId;
    bool m_editable;
    TranscriptDrawerHost& m_host;
    PostMeetingStatsSink m_stats;
    QString m_editText;
};

} // namespace cf
