/*
 * Builds the participant card's rows of name and role fields, and rebuilds every row whenever the
 * list changes instead of editing single rows. setRows, appendRow and removeRow each gather a list
 * of name/role pairs, either from the participants or from the fields' current text, and hand it
 * to rebuild. rebuild schedules the old row widgets for deletion, clears m_names and m_roles, and
 * makes one row per pair through buildRow. Each row's index is built into its key and into its
 * signal lambdas, so after any change every row is rebuilt to keep index and position in step.
 * Edits and clicks reach the page only through the callbacks; the card never changes its own list
 * in answer to them.
 */
#include "features/preparation/ui/pre_meeting_participant_card.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/text_limits.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/runes_length_formatter.h"

namespace cf {

namespace {

// Makes an auto-raised tool button with a pointing cursor. Its tool tip also serves as its
// accessible name, so an icon-only button such as remove still has a readable name.
QToolButton* iconButton(const QString& key, const QString& text, const QString& toolTip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

PreMeetingParticipantCard::PreMeetingParticipantCard(QString keyPrefix, ParticipantCardCallbacks callbacks,
                                                     QWidget* parent)
    : FormCard(QStringLiteral("参会人"), parent)
    , m_keyPrefix(std::move(keyPrefix))
    , m_callbacks(std::move(callbacks))
    , m_rows(new QWidget(this))
{
    // The add button's key is the prefix plus "-add". Clicking it only reports onAdd, and the page
    // decides whether to call appendRow.
    QToolButton* add = iconButton(m_keyPrefix + QStringLiteral("-add"), QStringLiteral("+"),
                                  QStringLiteral("添加参会人"), this);
    m_add = add;
    connect(add, &QToolButton::clicked, this, [this] {
        if (m_callbacks.onAdd)
            m_callbacks.onAdd();
    });
    setTrailing(add);
    auto* layout = new QVBoxLayout(m_rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    body()->addWidget(m_rows);
    // Starts with no rows, so the card shows the "暂无参会人" label until setRows or appendRow supplies
    // some.
    rebuild({});
}

PreMeetingParticipantCard::~PreMeetingParticipantCard() = default;

void PreMeetingParticipantCard::setRows(const QList<Participant>& participants)
{
    QList<std::pair<QString, QString>> rows;
    for (const Participant& participant : participants)
        rows.append({participant.name, participant.role.value_or(QString())});
    rebuild(rows);
}

void PreMeetingParticipantCard::appendRow()
{
    QList<std::pair<QString, QString>> rows;
    // Reads the fields' current text rather than any stored list, so whatever the user has typed
    // is kept across the rebuild.
    for (int index = 0; index < rowCount(); ++index)
        rows.append({m_names.at(index)->text(), m_roles.at(index)->text()});
    rows.append({QString(), QString()});
    rebuild(rows);
    // rows is never empty here because one blank pair was appended, so last() is the new row's
    // name field and focus lands on it.
    m_names.last()->setFocus();
}

void PreMeetingParticipantCard::removeRow(int index)
{
    // An index outside 0..rowCount()-1 is ignored; with 3 rows, removeRow(3) does nothing.
    if (index < 0 || index >= rowCount())
        return;
    QList<std::pair<QString, QString>> rows;
    // Copies every other row's current text. Removing row 1 of rows A, B, C rebuilds them as A, C,
    // with C now at index 1 and keyed prefix-1.
    for (int row = 0; row < rowCount(); ++row) {
        if (row != index)
            rows.append({m_names.at(row)->text(), m_roles.at(row)->text()});
    }
    rebuild(rows);
}

void PreMeetingParticipantCard::rebuild(const QList<std::pair<QString, QString>>& rows)
{
    // Later, not now: this may run inside a click of a row's own button.
    const QList<QWidget*> old = m_rows->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Hiding takes the old row out of view at once. Clearing its object name keeps any lookup by
    // key from finding the dying widget, whose key a new row may reuse.
    for (QWidget* widget : old) {
        widget->hide();
        widget->setObjectName(QString());
        widget->deleteLater();
    }
    // Cleared before the new rows are built, because buildRow appends in index order and
    // nameField(index) must match row index.
    m_names.clear();
    m_roles.clear();
    auto* layout = static_cast<QVBoxLayout*>(m_rows->layout());
    // With no rows the card shows only the label keyed prefix-empty and leaves m_names empty, so
    // rowCount() is 0.
    if (rows.isEmpty()) {
        QLabel* empty = makePlainLabel(QStringLiteral("暂无参会人"), m_rows,
                                       {.pixelSize = 13, .color = AppDesignTokens::of().textSecondary});
        empty->setObjectName(m_keyPrefix + QStringLiteral("-empty"));
        layout->addWidget(empty);
        return;
    }
    // Rows made later would otherwise come last in the Tab order, after
    // everything below the card; each goes right after the one above it.
    QWidget* previous = m_add;
    for (int index = 0; index < rows.size(); ++index) {
        QWidget* row = buildRow(index, rows.at(index).first, rows.at(index).second);
        layout->addWidget(row);
        for (QWidget* field : {static_cast<QWidget*>(m_names.at(index)), static_cast<QWidget*>(m_roles.at(index)),
                               row->findChild<QWidget*>(row->objectName() + QStringLiteral("-remove"))}) {
            if (!field)
                continue;
            QWidget::setTabOrder(previous, field);
            previous = field;
        }
    }
}

QWidget* PreMeetingParticipantCard::buildRow(int index, const QString& name, const QString& role)
{
    // With prefix "p" and index 2 the key is "p-2", and the child keys are "p-2-name", "p-2-role"
    // and "p-2-remove".
    const QString key = m_keyPrefix + QLatin1Char('-') + QString::number(index);
    auto* row = new QWidget(m_rows);
    row->setObjectName(key);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    QLabel* person = makePlainLabel(QStringLiteral("👤"), row, {.color = AppDesignTokens::of().textSecondary});
    // The icon lets mouse events pass through to the row beneath it.
    person->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(person);
    auto* nameField = new QLineEdit(name, row);
    nameField->setObjectName(key + QStringLiteral("-name"));
    setFormControlStyle(nameField);
    nameField->setPlaceholderText(QStringLiteral("姓名"));
    auto* roleField = new QLineEdit(role, row);
    roleField->setObjectName(key + QStringLiteral("-role"));
    setFormControlStyle(roleField);
    roleField->setPlaceholderText(QStringLiteral("角色（可选）"));
    // The core refuses a longer role. A name field may hold several people,
    // split by the core, so it has no limit of its own.
    new RunesLengthFormatter(kParticipantRoleMaxRunes, roleField);
    // Stretch factors 2 and 1 give the name field two thirds of the spare width and the role field
    // one third.
    layout->addWidget(nameField, 2);
    layout->addWidget(roleField, 1);
    // The captured index stays correct only because every removal rebuilds all rows with new
    // indexes.
    if (m_callbacks.onNameChanged) {
        connect(nameField, &QLineEdit::textEdited, this,
                [this, index](const QString& text) { m_callbacks.onNameChanged(index, text); });
    }
    if (m_callbacks.onRoleChanged) {
        // After the formatter, which shortens the text the signal carries.
        connect(roleField, &QLineEdit::textEdited, this,
                [this, index, roleField] { m_callbacks.onRoleChanged(index, roleField->text()); });
    }

    QToolButton* remove = iconButton(key + QStringLiteral("-remove"), QString(), QStringLiteral("删除"), row);
    // A 16 px close icon in the secondary text colour, drawn for the widget's device pixel ratio.
    remove->setIcon(appSvgIconSet(AppSvgIcon::close, 16, AppDesignTokens::of().textSecondary, devicePixelRatioF()));
    // Only reports the index. The row goes away only when the page calls removeRow or setRows.
    connect(remove, &QToolButton::clicked, this, [this, index] {
        if (m_callbacks.onRemove)
            m_callbacks.onRemove(index);
    });
    layout->addWidget(remove);
    // Appended after the row is complete, so m_names.at(index) and m_roles.at(index) are this
    // row's fields when rebuild wires the Tab order.
    m_names.append(nameField);
    m_roles.append(roleField);
    return row;
}

} // namespace cf
