/*
 * Implements the work-term editor. The constructor builds the widgets once and then shows the
 * starting chips. Text in the field is committed by Return, by the add button, or as soon as an
 * edit contains a separator. Each piece is validated against the growing chip list: accepted
 * pieces become chips, and refused ones stay in the field with the last refusal shown. m_chips is
 * the editor's own list and m_terms is the owner's latest list, which setTerms compares. After any
 * change the chips are rebuilt, the counter and the animated area height follow, and onChanged is
 * called last because the owner may react by replacing the list or destroying the editor.
 */
#include "features/terms/ui/terms_chip_input.h"

#include <algorithm>
#include <utility>

#include <QEasingCurve>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "features/terms/logic/terms_rules.h"
#include "features/terms/ui/terms_flow_layout.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"

namespace cf {

namespace {

constexpr int kChipSpacing = 6;
// Beyond this height the chips area stops growing and scrolls.
constexpr int kChipsMaxHeight = 132;
constexpr int kChipsAnimationMs = 180;
constexpr int kChipRadius = 8;
constexpr int kCloseIconSize = 10;

QString cssColor(const QColor& color)
{
    // Every component, alpha included, goes out as a 0–255 integer, which Qt style sheets accept
    // in rgba().
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QList<QString> withoutRepeats(const QList<QString>& terms)
{
    // Keeps the first occurrence of each term and the order, e.g. [A, B, A] → [A, B].
    QList<QString> unique;
    unique.reserve(terms.size());
    for (const QString& term : terms) {
        if (!unique.contains(term))
            unique.append(term);
    }
    return unique;
}

QLabel* plainLabel(const QString& text, const QColor& color, QWidget* parent)
{
    return makePlainLabel(text, parent, {.font = appFont(AppTextStyle::secondary), .color = color});
}

QIcon closeIcon(const QColor& color, qreal devicePixelRatio)
{
    QPixmap pixmap = emptyGlyphPixmap(kCloseIconSize, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = 1.5;
    const qreal far = kCloseIconSize - inset;
    painter.drawLine(QPointF(inset, inset), QPointF(far, far));
    painter.drawLine(QPointF(far, inset), QPointF(inset, far));
    return QIcon(pixmap);
}

// One term with its delete button, on a rounded tinted background.
class TermChip final : public QWidget {
    Q_DISABLE_COPY_MOVE(TermChip)

public:
    explicit TermChip(QWidget* parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kChipRadius, kChipRadius);
        painter.fillPath(path, AppColorScheme::of().primaryContainer);
    }
};

} // namespace

// m_chips is initialised from m_terms after the move, which relies on m_terms being declared
// first. With repeats in the owner's list the two lists start out different, and setTerms reads
// that difference as edits the owner has not seen.
TermsChipInput::TermsChipInput(QList<QString> terms, std::function<void(const QList<QString>&)> onChanged,
                               const QString& inputKey, QWidget* parent)
    : QWidget(parent)
    , m_terms(std::move(terms))
    , m_chips(withoutRepeats(m_terms))
    , m_onChanged(std::move(onChanged))
{
    // Must come first: rebuildChips uses the flow layout, the counter and the animation that
    // buildLayout creates.
    buildLayout(inputKey);
    rebuildChips();
}

void TermsChipInput::buildLayout(const QString& inputKey)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    const AppDesignTokens& tokens = AppDesignTokens::of();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName(inputKey);
    // Focus given to the editor goes to the text field.
    setFocusProxy(m_field);
    m_field->setPlaceholderText(QStringLiteral("输入后按回车添加，如：张总、AI、KPI"));
    m_field->setFont(appFont(AppTextStyle::body));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid transparent;"
                                          " border-radius: 10px; padding: 0px 12px; min-height: 38px; }\n"
                                          "QLineEdit:focus { border-color: %3; }\n")
                               .arg(cssColor(tokens.surfaceMuted), cssColor(scheme.onSurface),
                                    cssColor(scheme.primary)));
    // Never narrower than its hint, whose examples say what a term is: the
    // padding, the border and the line edit's own margins come on top.
    m_field->setMinimumWidth(QFontMetrics(m_field->font()).horizontalAdvance(m_field->placeholderText()) + 2 * 12 + 2 + 8);
    connect(m_field, &QLineEdit::textEdited, this, &TermsChipInput::onTextEdited);
    connect(m_field, &QLineEdit::returnPressed, this, &TermsChipInput::onReturnPressed);
    row->addWidget(m_field, 1);

    // The theme has no tonal look of its own: the secondary container's
    // colours on an otherwise standard button.
    m_addButton = new QPushButton(QStringLiteral("添加"), this);
    m_addButton->setObjectName(QStringLiteral("terms-add"));
    m_addButton->setCursor(Qt::PointingHandCursor);
    setButtonVariant(m_addButton, AppButtonVariant::outlined);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border-color: %2; }\n"
                                              "QPushButton:hover { background: %3; border-color: %3; }\n"
                                              "QPushButton:pressed { background: %4; border-color: %4; }\n"
                                              "QPushButton:focus { border-color: %5; }\n")
                                   .arg(cssColor(scheme.onSecondaryContainer), cssColor(scheme.secondaryContainer),
                                        cssColor(scheme.secondaryContainer.darker(105)),
                                        cssColor(scheme.secondaryContainer.darker(110)),
                                        cssColor(scheme.onPrimaryContainer)));
    connect(m_addButton, &QPushButton::clicked, this, &TermsChipInput::commit);
    row->addWidget(m_addButton);
    column->addLayout(row);

    auto* note = plainLabel(QStringLiteral("可添加人名、缩写、项目名或行业术语"), tokens.textSecondary, this);
    note->setObjectName(QStringLiteral("terms-note"));
    note->setWordWrap(true);
    column->addWidget(note);

    m_chipsArea = makeVerticalScrollArea(this);
    m_chipsArea->setObjectName(QStringLiteral("terms-chips"));
    // The viewport and holder are transparent so the surrounding surface shows through between
    // chips.
    m_chipsArea->viewport()->setAutoFillBackground(false);
    m_chipsHolder = new QWidget;
    m_chipsHolder->setAutoFillBackground(false);
    m_chipsLayout = new TermsFlowLayout(kChipSpacing, m_chipsHolder);
    m_chipsArea->setWidget(m_chipsHolder);
    // Starts collapsed and hidden; updateChipsHeight shows the area once there is a chip.
    m_chipsArea->setFixedHeight(0);
    m_chipsArea->hide();
    column->addWidget(m_chipsArea);

    m_heightAnimation = new QVariantAnimation(this);
    m_heightAnimation->setDuration(kChipsAnimationMs);
    m_heightAnimation->setEasingCurve(QEasingCurve::OutCubic);
    // Each frame becomes a fixed height, which sets both minimum and maximum; updateChipsHeight
    // reads maximumHeight back as the current height.
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_chipsArea->setFixedHeight(value.toInt()); });

    m_counter = plainLabel(QString(), tokens.textSecondary, this);
    m_counter->setObjectName(QStringLiteral("terms-count"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(m_counter);

    m_error = plainLabel(QString(), scheme.error, this);
    m_error->setObjectName(QStringLiteral("terms-error"));
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
}

void TermsChipInput::setTerms(const QList<QString>& terms)
{
    // Example: owner and chips are [A]. The user adds B, so chips become [A, B] and are reported.
    // The owner's setTerms([A, B]) then finds chips ≠ [A], so it only records the list, which now
    // matches. A later setTerms([C]) finds the lists equal and replaces the chips. Sending the
    // same list again rebuilds nothing.
    const bool adopt = m_chips == m_terms && terms != m_terms;
    m_terms = terms;
    if (!adopt)
        return;
    m_chips = terms;
    rebuildChips();
}

void TermsChipInput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can change how many rows the chips wrap into; the height follows at once,
    // without animating.
    updateChipsHeight(false);
}

void TermsChipInput::onTextEdited(const QString& text)
{
    // Plain typing waits for Return or the button; typing or pasting "AI，KPI" commits because of
    // the full-width comma.
    if (!text.contains(kTermSplitRegex))
        return;
    // Not inside the edit itself: the field finishes its change first, and
    // an editor that has gone by then commits nothing.
    QTimer::singleShot(0, this, &TermsChipInput::commit);
}

void TermsChipInput::onReturnPressed()
{
    // commit() ends in reportChange(), whose owner may delete this editor; the guard keeps the
    // field from being touched after that.
    const QPointer<TermsChipInput> self(this);
    commit();
    if (self)
        m_field->setFocus(Qt::OtherFocusReason);
}

void TermsChipInput::commit()
{
    const QList<QString> terms = splitTerms(m_field->text());
    // Text of separators and spaces only yields no terms and leaves the field as it is.
    if (terms.isEmpty())
        return;

    QList<QString> putAside;
    std::optional<QString> lastError;
    bool added = false;
    for (const QString& term : terms) {
        // Checked against m_chips as it grows, so repeats within one paste are caught: "A、A" adds
        // A once and refuses the second. The 60-term limit counts the terms added just before.
        if (std::optional<QString> error = validateTerm(term, m_chips)) {
            putAside.append(term);
            // Only the last refusal is shown, even when several terms were put aside.
            lastError = std::move(error);
            continue;
        }
        m_chips.append(term);
        added = true;
    }

    setErrorText(std::move(lastError));
    if (putAside.isEmpty()) {
        m_field->clear();
    } else {
        // Refused terms go back into the field, joined by the ideographic comma, for the user to
        // correct; the field is left untouched when that text is already in it.
        const QString rest = putAside.join(QChar(u'、'));
        if (rest != m_field->text())
            m_field->setText(rest);
    }
    // Nothing was added, so there is no rebuild and no report; the error and the field were still
    // updated above.
    if (!added)
        return;
    rebuildChips();
    reportChange();
}

void TermsChipInput::removeAt(int index)
{
    // The index comes from a chip's button lambda; because every change rebuilds all chips, it is
    // the chip's current position.
    if (index < 0 || index >= m_chips.size())
        return;
    m_chips.removeAt(index);
    // A removal clears any earlier refusal.
    setErrorText(std::nullopt);
    rebuildChips();
    reportChange();
}

void TermsChipInput::setErrorText(std::optional<QString> text)
{
    m_errorText = std::move(text);
    m_error->setText(m_errorText.value_or(QString()));
    m_error->setVisible(m_errorText.has_value());
}

// Last, since the owner may answer with setTerms() or even take the editor
// down.
void TermsChipInput::reportChange()
{
    if (!m_onChanged)
        return;
    // The callback may call setTerms(), which assigns m_chips while it is being passed; the copy
    // keeps the argument intact.
    const QList<QString> copy = m_chips;
    m_onChanged(copy);
}

void TermsChipInput::rebuildChips()
{
    // A chip may be going away from inside its own delete button's click, so
    // old chips leave the layout and their names at once and are deleted
    // when control is back in the event loop.
    while (QLayoutItem* item = m_chipsLayout->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            chip->hide();
            // Clearing the name means a lookup by "terms-chip-<term>" finds only the new chip
            // during the time the old one awaits deletion.
            chip->setObjectName(QString());
            chip->deleteLater();
        }
        delete item;
    }
    for (int index = 0; index < m_chips.size(); ++index)
        m_chipsLayout->addWidget(buildChip(m_chips.at(index), index));
    // The layout's cached sizes are dropped before updateChipsHeight asks it for heightForWidth.
    m_chipsLayout->invalidate();
    updateCounter();
    updateChipsHeight(true);
}

QWidget* TermsChipInput::buildChip(const QString& term, int index)
{
    const AppColorScheme& scheme = AppColorScheme::of();
    auto* chip = new TermChip(m_chipsHolder);
    // The name carries the term's text, which is unique in m_chips after validation.
    chip->setObjectName(QStringLiteral("terms-chip-") + term);
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(10, 4, 4, 4);
    layout->setSpacing(2);

    auto* label = plainLabel(term, scheme.onPrimaryContainer, chip);
    layout->addWidget(label);

    auto* remove = new QToolButton(chip);
    remove->setToolTip(QStringLiteral("删除"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    // The icon is drawn at this widget's current pixel ratio, so it stays sharp on high-DPI
    // screens.
    remove->setIcon(closeIcon(scheme.onPrimaryContainer, devicePixelRatioF()));
    remove->setIconSize(QSize(kCloseIconSize, kCloseIconSize));
    remove->setFixedSize(18, 18);
    // The index is captured by value, and it stays correct only because any change rebuilds every
    // chip.
    connect(remove, &QToolButton::clicked, this, [this, index] { removeAt(index); });
    layout->addWidget(remove);
    chip->show();
    return chip;
}

void TermsChipInput::updateChipsHeight(bool animate)
{
    if (m_chips.isEmpty()) {
        m_heightAnimation->stop();
        m_chipsArea->setFixedHeight(0);
        m_chipsArea->hide();
        return;
    }
    // The fixed height last set, also while the editor is not on screen.
    const int wasHeight = m_chipsArea->isHidden() ? 0 : m_chipsArea->maximumHeight();
    m_chipsArea->show();
    // At least 1, so the layout is never asked for a height at width zero before the area is laid
    // out.
    const int width = std::max(m_chipsArea->contentsRect().width(), 1);
    // Example: two rows of 28-pixel chips with a 6-pixel gap need 62 pixels; five rows (164) are
    // capped at 132 and scroll.
    const int target = std::min(m_chipsLayout->heightForWidth(width), kChipsMaxHeight);

    const bool running = m_heightAnimation->state() == QAbstractAnimation::Running;
    // An editor not on screen (as while it is being built) takes its height
    // at once instead of growing into it when it appears.
    if (!animate || !isVisible()) {
        // A running animation is retargeted instead of being cut off, so it ends on the new
        // height.
        if (running) {
            m_heightAnimation->setEndValue(target);
            return;
        }
        m_chipsArea->setFixedHeight(target);
        return;
    }
    // Already heading for this height: restarting would only jump back to wasHeight.
    if (running && m_heightAnimation->endValue().toInt() == target)
        return;
    m_heightAnimation->stop();
    // Nothing to animate; set the height directly.
    if (wasHeight == target) {
        m_chipsArea->setFixedHeight(target);
        return;
    }
    m_heightAnimation->setStartValue(wasHeight);
    m_heightAnimation->setEndValue(target);
    m_heightAnimation->start();
}

void TermsChipInput::updateCounter()
{
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_chips.size()).arg(kTermMaxCount));
}

} // namespace cf
