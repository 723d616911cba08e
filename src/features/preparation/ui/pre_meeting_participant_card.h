#pragma once

#include <functional>

#include <QList>
#include <QString>

#include "features/preparation/ui/pre_meeting_form_card.h"
#include "native/generated/core_types.h"

class QLineEdit;

namespace cf {

// What the participant card reports; a missing name or role handler
// leaves that field without one.
struct ParticipantCardCallbacks {
    std::function<void()> onAdd;
    std::function<void(int index)> onRemove;
    std::function<void(int index, const QString& text)> onNameChanged;
    std::function<void(int index, const QString& text)> onRoleChanged;
};

// "参会人": one row of name and role per participant, an add button in the
// heading and "暂无参会人" without rows. The rows' fields are the page's
// text state; every edit goes out through the callbacks. Keys are formed
// from `keyPrefix`.
class PreMeetingParticipantCard final : public FormCard {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreMeetingParticipantCard)

public:
    PreMeetingParticipantCard(QString keyPrefix, ParticipantCardCallbacks callbacks, QWidget* parent = nullptr);
    ~PreMeetingParticipantCard() override;

    // Rebuilds every row from the participants (an absent role shows "").
    void setRows(const QList<Participant>& participants);
    void appendRow();
    void removeRow(int index);

    int rowCount() const { return static_cast<int>(m_names.size()); }
    QLineEdit* nameField(int index) const { return m_names.value(index); }
    QLineEdit* roleField(int index) const { return m_roles.value(index); }

private:
    void rebuild(const QList<std::pair<QString, QString>>& rows);
    QWidget* buildRow(int index, const QString& name, const QString& role);

    QString m_keyPrefix;
    ParticipantCardCallbacks m_callbacks;
    QWidget* m_rows;
    QWidget* m_add = nullptr;
    QList<QLineEdit*> m_names;
    QList<QLineEdit*> m_roles;
};

} // namespace cf
