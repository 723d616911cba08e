/*
 * Keeps the pre-meeting form as an immutable PreMeetingFormState. Each mutator copies the current
 * state, replaces one field through copyWith and publishes the result with setState. Index-taking
 * mutators check the index with inRange first and silently return when it is out of range.
 * expandParticipantNames turns the form's rows into one participant per name. qHash gives
 * PreMeetingForm a hash that matches its identity-based equality on the lists. The controller
 * comes from a provider registered per account, under the preMeetingForm rank.
 */
#include "features/preparation/logic/pre_meeting_form_controller.h"

#include <functional>
#include <utility>

#include <QHashFunctions>
#include <QRegularExpression>

#include "core/providers/per_account_providers.h"

namespace cf {

namespace {

// Rejects negative indexes as well as those at or past the end. The int is compared against the
// list's qsizetype.
bool inRange(int index, qsizetype size)
{
    return index >= 0 && index < size;
}

} // namespace

const PreMeetingFormState& PreMeetingFormState::empty()
{
    // Built once on first use. The constructor and reset() both copy from this one empty form.
    static const PreMeetingFormState form{};
    return form;
}

PreMeetingFormState PreMeetingFormState::copyWith(std::optional<QString> newTitle, std::optional<QString> newAgenda,
                                                  std::optional<QList<Participant>> newParticipants,
                                                  std::optional<QList<PreMeetingMaterialInput>> newMaterials) const
{
    // The optionals are by-value parameters, so their contents can be moved out. A field left as
    // nullopt is copied from this state.
    return PreMeetingFormState{newTitle ? std::move(*newTitle) : title, newAgenda ? std::move(*newAgenda) : agenda,
                               newParticipants ? std::move(*newParticipants) : participants,
                               newMaterials ? std::move(*newMaterials) : materials};
}

std::size_t qHash(const PreMeetingForm& form, std::size_t seed) noexcept
{
    // A form without a meeting id contributes 0. The lists hash by pointer, matching the defaulted
    // ==, which compares the shared_ptrs themselves.
    const std::size_t meetingIdHash = form.meetingId ? qHash(*form.meetingId, seed) : 0;
    return qHash(form.title, seed) ^ qHash(form.agenda, seed) ^ std::hash<const void*>{}(form.participants.get())
           ^ std::hash<const void*>{}(form.materials.get()) ^ meetingIdHash;
}

QList<Participant> expandParticipantNames(const QList<Participant>& participants)
{
    // Compiled once. Splits on ASCII and full-width commas, the ideographic comma, and full-width
    // and ASCII semicolons; spaces are not separators.
    static const QRegularExpression separators(QStringLiteral("[,，、；;]"));
    QList<Participant> expanded;
    expanded.reserve(participants.size());
    for (const Participant& participant : participants) {
        std::optional<QString> role;
        // A role that is only whitespace becomes none rather than an empty string.
        if (participant.role) {
            const QString trimmed = participant.role->trimmed();
            if (!trimmed.isEmpty())
                role = trimmed;
        }
        // For example, the name "x， y;;" with role " lead " yields "x" and "y", each with role
        // "lead". A row holding only separators or blanks yields nothing.
        const QStringList pieces = participant.name.split(separators);
        for (const QString& piece : pieces) {
            const QString name = piece.trimmed();
            if (!name.isEmpty())
                expanded.push_back(Participant{name, role});
        }
    }
    return expanded;
}

PreMeetingFormController::PreMeetingFormController()
    : StateController(PreMeetingFormState::empty())
{
}

PreMeetingFormController::~PreMeetingFormController() = default;

void PreMeetingFormController::setTitle(const QString& title)
{
    // The QString converts to the first optional, so only the title changes.
    setState(state().copyWith(title));
}

void PreMeetingFormController::setAgenda(const QString& agenda)
{
    setState(state().copyWith(std::nullopt, agenda));
}

void PreMeetingFormController::setParticipantName(int index, const QString& name)
{
    // Out of range: nothing changes and nothing is published.
    if (!inRange(index, state().participants.size()))
        return;
    // The edit works on a copy, so the list inside the published state is never modified.
    QList<Participant> participants = state().participants;
    participants[index].name = name;
    setState(state().copyWith(std::nullopt, std::nullopt, std::move(participants)));
}

void PreMeetingFormController::setParticipantRole(int index, const std::optional<QString>& role)
{
    if (!inRange(index, state().participants.size()))
        return;
    QList<Participant> participants = state().participants;
    participants[index].role = role;
    setState(state().copyWith(std::nullopt, std::nullopt, std::move(participants)));
}

void PreMeetingFormController::addParticipant()
{
    QList<Participant> participants = state().participants;
    // A new blank row with no role. Its name is empty until the user types one.
    participants.push_back(Participant{QString(), std::nullopt});
    setState(state().copyWith(std::nullopt, std::nullopt, std::move(participants)));
}

void PreMeetingFormController::removeParticipant(int index)
{
    if (!inRange(index, state().participants.size()))
        return;
    QList<Participant> participants = state().participants;
    // Later rows shift down by one, so the indexes the page holds must follow the new state.
    participants.removeAt(index);
    setState(state().copyWith(std::nullopt, std::nullopt, std::move(participants)));
}

void PreMeetingFormController::addMaterial(const PreMeetingMaterialInput& material)
{
    QList<PreMeetingMaterialInput> materials = state().materials;
    materials.push_back(material);
    setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::move(materials)));
}

void PreMeetingFormController::removeMaterial(int index)
{
    if (!inRange(index, state().materials.size()))
        return;
    QList<PreMeetingMaterialInput> materials = state().materials;
    materials.removeAt(index);
    setState(state().copyWith(std::nullopt, std::nullopt, std::nullopt, std::move(materials)));
}

void PreMeetingFormController::reset()
{
    // Publishes the shared empty form, clearing title, agenda, participants and materials
    // together.
    setState(PreMeetingFormState::empty());
}

void PreMeetingFormController::loadDraft(const std::optional<QString>& agenda,
                                         const QList<PreMeetingMaterialInput>& materials,
                                         const QList<Participant>& participants, const QString& title)
{
    // The aggregate's field order is title, agenda, participants, materials, not the parameter
    // order. A missing agenda is stored as an empty string.
    setState(PreMeetingFormState{title, agenda.value_or(QString()), participants, materials});
}

const ControllerProvider<PreMeetingFormController> preMeetingFormProvider(
    "preMeetingFormProvider", [](Ref) { return std::make_shared<PreMeetingFormController>(); });

namespace {
// Registers the provider under its per-account rank.
const PerAccountRegistration preMeetingFormReset(PerAccountRank::preMeetingForm, preMeetingFormProvider);
} // namespace

} // namespace cf
