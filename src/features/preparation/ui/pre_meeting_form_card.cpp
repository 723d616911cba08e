/*
 * Builds FormCard, a rounded, shadowed surface with a heading row (title, stretch, optional
 * trailing widget) above a body column that callers fill through body(). The highlighted state
 * switches the border between primary at 2 px and outline-variant at 1 px. Two free helpers give
 * pre-meeting fields their look and their secondary-coloured labels.
 */
#include "features/preparation/ui/pre_meeting_form_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

FormCard::FormCard(const QString& title, QWidget* parent)
    : ElevatedSurface(parent)
    , m_heading(new QHBoxLayout())
    , m_body(new QVBoxLayout())
{
    setCornerRadius(12);
    setShadow(AppDesignTokens::of().shadowSm);
    setSurfaceColor(AppColorScheme::of().surface);
    setBorder(AppColorScheme::of().outlineVariant);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    m_heading->setSpacing(8);
    QLabel* heading = makePlainLabel(title, this, {.pixelSize = 16, .semiBold = true});
    m_heading->addWidget(heading);
    m_heading->addStretch(1);
    layout->addLayout(m_heading);
    m_body->setSpacing(8);
    layout->addLayout(m_body);
}

FormCard::~FormCard() = default;

void FormCard::setTrailing(QWidget* trailing)
{
    // Reparenting gives the card ownership. Added after the stretch, the widget sits at the row's
    // right end.
    trailing->setParent(this);
    m_heading->addWidget(trailing);
}

void FormCard::setHighlighted(bool highlighted)
{
    // No change means no border update.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    setBorder(highlighted ? AppColorScheme::of().primary : AppColorScheme::of().outlineVariant, highlighted ? 2 : 1);
}

void applyPreMeetingFieldStyle(QWidget* field, const QString& hint)
{
    setFormControlStyle(field);
    // Only QLineEdit and QPlainTextEdit get the hint as a placeholder; any other widget just gets
    // the control style.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->setPlaceholderText(hint);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        text->setPlaceholderText(hint);
}

QLabel* preMeetingFieldLabel(const QString& label, QWidget* parent)
{
    return makePlainLabel(label, parent, {.pixelSize = 13, .color = AppDesignTokens::of().textSecondary});
}

} // namespace cf
