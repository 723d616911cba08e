#pragma once

#include <memory>
#include <variant>

#include <QString>

#include "core/consent/start_gate_pass.h"

namespace cf {

// How the meeting page or the pre-meeting page is opened: the route
// argument of "/meeting" and, optionally, of "/pre-meeting".
// The filled pre-meeting form; defined with the pre-meeting page.
struct PreMeetingForm;

// A new meeting from a filled form.
struct MeetingEntryStart {
    std::shared_ptr<const PreMeetingForm> form;
    // How the start passed the pre-meeting page's gate: `cloud`, or
    // `localOnly` when the user started with the cloud features off. The
    // start hands it on to the live-meeting holder with the meeting; the
    // switch is not read again.
    StartGatePass pass = StartGatePass::cloud;
    friend bool operator==(const MeetingEntryStart&, const MeetingEntryStart&) = default;
};

// A meeting that is recording.
struct MeetingEntryResume {
    QString meetingId;
    friend bool operator==(const MeetingEntryResume&, const MeetingEntryResume&) = default;
};

// A meeting the user paused.
struct MeetingEntryResumePaused {
    QString meetingId;
    friend bool operator==(const MeetingEntryResumePaused&, const MeetingEntryResumePaused&) = default;
};

// A saved draft opened in the pre-meeting form.
struct MeetingEntryEditDraft {
    QString meetingId;
    friend bool operator==(const MeetingEntryEditDraft&, const MeetingEntryEditDraft&) = default;
};

using MeetingEntry = std::variant<MeetingEntryStart, MeetingEntryResume, MeetingEntryResumePaused, MeetingEntryEditDraft>;

} // namespace cf
