#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <QList>
#include <QString>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include "platform/state/providers.h"
#endif
#include "native/generated/core_types.h"
#include "platform/state/state_controller.h"

namespace cf {

// The pre-meeting form while the user edits it. Deliberately without value
// equality: every change publishes a new state, and every change of a list
// builds a new list, so a published state never changes afterwards.
struct PreMeetingFormState {
    QString title;
    QString agenda;
    // One per participant row, in row order, names not yet split.
    QList<Participant> participants;
    // In the order they were added.
    QList<PreMeetingMaterialInput> materials;

    // The empty form: the initial state and the state after reset().
    static const PreMeetingFormState& empty();

    // Fields left out keep their old values.
    PreMeetingFormState copyWith(std::optional<QString> newTitle = std::nullopt,
                                 std::optional<QString> newAgenda = std::nullopt,
                                 std::optional<QList<Participant>> newParticipants = std::nullopt,
                                 std::optional<QList<PreMeetingMaterialInput>> newMaterials = std::nullopt) const;
};

// The value that starts a meeting from the form. Equal when titles,
// agendas and meeting ids are equal and both hold the very same lists (the
// lists compare by identity, not by content).
struct PreMeetingForm {
    // Trimmed; may be empty.
    QString title;
    // As typed; may be empty.
    QString agenda;
    // Names already split by expandParticipantNames. Never null.
    std::shared_ptr<const QList<Participant>> participants;
    // Never null.
    std::shared_ptr<const QList<PreMeetingMaterialInput>> materials;
    // The draft being started; none for a new meeting.
    std::optional<QString> meetingId;

    friend bool operator==(const PreMeetingForm&, const PreMeetingForm&) = default;
};

// The exclusive or of the five fields' hashes.
std::size_t qHash(const PreMeetingForm& form, std::size_t seed = 0) noexcept;

// One participant per name: each row's name split on , ， 、 ； ; (white
// space does not separate), pieces trimmed, empty ones dropped, each with
// the row's trimmed role (none when empty). Order kept, nothing deduplicated.
QList<Participant> expandParticipantNames(const QList<Participant>& participants);

// Holds the form; it outlives the page, so leaving the page keeps what was
// typed. An index outside the lists changes nothing and publishes nothing.
class PreMeetingFormController final : public StateController<PreMeetingFormState> {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreMeetingFormController)

public:
    PreMeetingFormController();
    ~PreMeetingFormController() override;

    void setTitle(const QString& title);
    void setAgenda(const QString& agenda);
    void setParticipantName(int index, const QString& name);
    void setParticipantRole(int index, const std::optional<QString>& role);
    void addParticipant();
    void removeParticipant(int index);
    void addMaterial(const PreMeetingMaterialInput& material);
    void removeMaterial(int index);
    void reset();
    // Replaces the whole form with a stored draft; no agenda becomes "".
    void loadDraft(const std::optional<QString>& agenda, const QList<PreMeetingMaterialInput>& materials,
                   const QList<Participant>& participants, const QString& title);
};

// Per account: a new login starts from the empty form.
extern const ControllerProvider<PreMeetingFormController> preMeetingFormProvider;

} // namespace cf
