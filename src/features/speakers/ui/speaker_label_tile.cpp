/*
 * Builds one speaker row, plus the small text holder that outlives rows. A tile takes its entry,
 * its 0-based position, a SpeakerNameText and two callbacks, adds an avatar, then chooses the
 * named or unnamed layout. In the unnamed layout the line edit and the SpeakerNameText are kept
 * equal in both directions, and both Enter and the check button call the save callback. After a
 * rebuild, focusNameFieldFrom walks the new tiles to put the keyboard focus back on a name field.
 * A tile holding the focus itself paints a ring.
 */
#include "features/speakers/ui/speaker_label_tile.h"

#include <algorithm>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/format/text_limits.h"
#include "features/speakers/logic/speaker_labels.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/runes_length_formatter.h"

namespace cf {

namespace {

constexpr int kAvatarSize = 32;
constexpr int kButtonIconSize = 18;
constexpr int kFocusRingWidth = 2;
constexpr int kFocusRingRadius = 8;

// Speaker 7 with suffix "-input" gives "speaker-label-7-input"; with no suffix, the row's own key.
QString keyOf(const SpeakerEntry& entry, const char* suffix = "")
{
    return QStringLiteral("speaker-label-") + QString::number(entry.speakerId) + QString::fromLatin1(suffix);
}

// The action is moved into the click slot, which skips an empty function; the parent is the
// connection's context, so the slot goes with the row.
QToolButton* glyphButton(QWidget* parent, AppSvgIcon glyph, const QString& tip, const QString& key,
                         std::function<void()> action)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kButtonIconSize, kButtonIconSize));
    // The icon is drawn at the parent's device pixel ratio so that it stays sharp on high-density
    // screens.
    button->setIcon(
        appSvgIconSet(glyph, kButtonIconSize, AppDesignTokens::of().textSecondary, parent->devicePixelRatioF()));
    button->setCursor(Qt::PointingHandCursor);
    setGlyphButtonStyle(button);
    QObject::connect(button, &QToolButton::clicked, parent, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

SpeakerNameText::SpeakerNameText(QString text, QObject* parent)
    : QObject(parent)
    , m_text(std::move(text))
{
}

void SpeakerNameText::setText(const QString& text)
{
    // Returning on equal text means no textChanged signal, which stops the two-way sync between
    // field and text from echoing forever.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

// The text is held through a QPointer: once its owner deletes it, the tile sees null and stops
// syncing instead of touching a dead object.
SpeakerLabelTile::SpeakerLabelTile(SpeakerEntry entry, int position, SpeakerNameText* controller,
                                   std::function<void()> onSave, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
    , m_position(position)
    , m_controller(controller)
    , m_onSave(std::move(onSave))
    , m_onDelete(std::move(onDelete))
{
    setObjectName(keyOf(m_entry));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(10);
    row->addWidget(buildAvatar(), 0, Qt::AlignVCenter);
    if (isSpeakerNamed(m_entry))
        buildNamed();
    else
        buildUnnamed();
}

void SpeakerLabelTile::paintEvent(QPaintEvent* event)
{
    // Base painting comes first so the ring lies on top; it shows only when the tile itself has
    // the focus, not one of its children.
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColorScheme::of().primary, kFocusRingWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so an inset of half its width, 1 px for a 2 px pen, keeps
    // the whole stroke inside the widget.
    const qreal inset = kFocusRingWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kFocusRingRadius, kFocusRingRadius);
}

void SpeakerLabelTile::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Schedules a repaint so the ring appears, and on focus out disappears.
    update();
}

void SpeakerLabelTile::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

QWidget* SpeakerLabelTile::buildAvatar()
{
    // The fill comes from the speaker id, not the position, so a speaker keeps its colour when the
    // list order changes.
    const QColor fill = AppDesignTokens::of().speakerColor(m_entry.speakerId);
    QFont font = appFont(AppTextStyle::label);
    font.setWeight(QFont::DemiBold);
    QLabel* avatar = makePlainLabel(speakerAvatarText(m_entry, m_position), this,
                                    PlainLabelStyle{font, 0, true, Qt::white, Qt::AlignCenter, false});
    avatar->setObjectName(keyOf(m_entry, "-avatar"));
    avatar->setFixedSize(kAvatarSize, kAvatarSize);
    // A radius of half the 32 px size, 16 px, makes the square label a circle.
    avatar->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: #FFFFFF; border-radius: %2px; }")
                              .arg(fill.name(QColor::HexRgb))
                              .arg(kAvatarSize / 2));
    return avatar;
}

void SpeakerLabelTile::buildNamed()
{
    // The constructor set a QHBoxLayout on this tile before calling this, which the cast relies
    // on.
    auto* row = static_cast<QHBoxLayout*>(layout());
    QLabel* name = makePlainLabel(speakerCaption(m_entry, m_position), this,
                                  PlainLabelStyle{appFont(AppTextStyle::label)});
    name->setObjectName(keyOf(m_entry, "-name"));
    // Stretch 1 lets the name take the spare width and pushes the delete button to the row's end.
    row->addWidget(name, 1);
    row->addWidget(glyphButton(this, AppSvgIcon::close, QStringLiteral("删除姓名"), keyOf(m_entry, "-delete"),
                               m_onDelete));
}

void SpeakerLabelTile::buildUnnamed()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    QLabel* caption = makePlainLabel(speakerCaption(m_entry, m_position), this,
                                     PlainLabelStyle{appFont(AppTextStyle::caption), 0, false,
                                                     AppDesignTokens::of().textSecondary});
    caption->setObjectName(keyOf(m_entry, "-caption"));
    column->addWidget(caption);
    row->addLayout(column, 1);
    // Rows that cannot be named stop here, with only the avatar and the caption.
    if (!isSpeakerNameable(m_entry.speakerId))
        return;

    auto* field = new QLineEdit(this);
    field->setObjectName(keyOf(m_entry, "-input"));
    field->setFrame(false);
    // Borderless on whatever the row sits on, the muted sidebar included.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    field->setPlaceholderText(QStringLiteral("输入姓名"));
    // Counted in code points as the core counts them: a limit in UTF-16
    // units would cut an emoji at the end in half.
    new RunesLengthFormatter(kSpeakerLabelMaxRunes, field);
    field->setFont(appFont(AppTextStyle::body));
    // Seeded before the textChanged connection is made, so filling the field does not write back
    // into the text.
    if (m_controller)
        field->setText(m_controller->text());
    // The field's text, not the signal's: a paste cut back to the limit
    // still reports the uncut text after the cut one.
    connect(field, &QLineEdit::textChanged, this, [this, field] {
        if (m_controller)
            m_controller->setText(field->text());
    });
    if (m_controller) {
        // The field is the context, so this connection ends with the field; the comparison leaves
        // the field and its cursor alone when the change came from the field itself.
        connect(m_controller, &SpeakerNameText::textChanged, field, [field](const QString& text) {
            if (field->text() != text)
                field->setText(text);
        });
    }
    connect(field, &QLineEdit::returnPressed, this, [this] {
        if (m_onSave)
            m_onSave();
    });
    column->addWidget(field);
    // The check button calls the same save callback as Enter does.
    row->addWidget(glyphButton(this, AppSvgIcon::check, QStringLiteral("保存"), keyOf(m_entry, "-save"), m_onSave));
}

void focusNameFieldFrom(const std::vector<SpeakerLabelTile*>& order, int speakerId)
{
    // When the id is not in the list, from is the end, the loop does not run, and the last check
    // does nothing.
    const auto from = std::find_if(order.begin(), order.end(), [speakerId](const SpeakerLabelTile* tile) {
        return tile->entry().speakerId == speakerId;
    });
    for (auto at = from; at != order.end(); ++at) {
        // Named rows and rows that cannot be named have no line edit and are passed over; with
        // rows A, B, C where B was just named, the search starts at B and the focus lands in C's
        // field.
        if (auto* field = (*at)->findChild<QLineEdit*>()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Reached when no later row has a field, as when the last field was saved: the focus stays on
    // the saved row.
    if (from != order.end())
        (*from)->setFocus(Qt::OtherFocusReason);
}

} // namespace cf
