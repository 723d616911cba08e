/*
 * Builds the share dialog as one fixed 440 px card: a title row with a link icon, the title and a
 * validity badge, then the link and the password, each shown in a rounded box as selectable text,
 * and two copy buttons at the bottom. open() parents the dialog to the window of its context,
 * shows it with QDialog::open and returns at once; WA_DeleteOnClose deletes it when it closes. The
 * copy buttons hand the text and a Copied tag to the stored handler and leave the dialog open.
 */
#include "features/postmeeting/ui/share_note_dialog.h"

#include <utility>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_dialog_frame.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

// A rounded box around one selectable value.
QFrame* valueBox(QLabel* value, QWidget* parent)
{
    // The ID selector styles only the box itself, so the label inside keeps its own background.
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("share-value-box"));
    box->setStyleSheet(QStringLiteral("#share-value-box { background: %1; border-radius: 8px; }")
                           .arg(AppDesignTokens::of().surfaceSubtle.name(QColor::HexArgb)));
    auto* fill = new QVBoxLayout(box);
    fill->setContentsMargins(12, 10, 12, 10);
    // Callers create the label without a parent; here it is moved into the box that the returned
    // frame owns.
    value->setParent(box);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fill->addWidget(value);
    return box;
}

// Not auto-default, so neither copy button turns into the dialog's default button that Enter would
// press.
QPushButton* copyButton(const QString& label, const QString& key, AppButtonVariant variant, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(key);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    setButtonVariant(button, variant);
    return button;
}

} // namespace

ShareNoteDialog* ShareNoteDialog::open(QWidget* context, const QString& url, const QString& password, CopyHandler copy)
{
    // A null context gives a dialog without a parent window.
    auto* dialog = new ShareNoteDialog(url, password, std::move(copy), context ? context->window() : nullptr);
    // Qualified because the static open() of this class hides QDialog's open(); QDialog::open
    // shows the dialog window-modal and returns without waiting.
    dialog->QDialog::open();
    return dialog;
}

ShareNoteDialog::ShareNoteDialog(const QString& url, const QString& password, CopyHandler copy, QWidget* parent)
    : QDialog(parent)
    , m_copy(std::move(copy))
{
    setObjectName(QStringLiteral("share-note-dialog"));
    // The dialog deletes itself once closed, so the pointer returned by open() must not be used
    // after the dialog closes.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QStringLiteral("分享链接");
    setWindowTitle(title);
    const AppDesignTokens& tokens = AppDesignTokens::of();
    // The content goes into the card returned by the frame, not into the dialog itself.
    ElevatedSurface* card = installAppDialogFrame(this, {.closesOnOutsideClick = true});
    card->setFixedWidth(440);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(0);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto* icon = new QLabel(card);
    // The pixmap is drawn at the dialog's device pixel ratio so the 20 px icon stays sharp on
    // high-density screens.
    icon->setPixmap(appSvgIconPixmap(AppSvgIcon::link, 20, tokens.textPrimary, devicePixelRatioF()));
    titleRow->addWidget(icon);
    titleRow->addWidget(makePlainLabel(title, card, {.font = appFont(AppTextStyle::title)}));
    titleRow->addStretch(1);
    // A pill-shaped badge: the 10 px radius on a short 12 px label rounds its ends fully.
    QLabel* validity = makePlainLabel(QStringLiteral("7 天内有效"), card, {.pixelSize = 12, .color = tokens.textSecondary});
    validity->setObjectName(QStringLiteral("share-validity"));
    validity->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; padding: 2px 8px; }")
                                .arg(tokens.surfaceMuted.name(QColor::HexArgb)));
    titleRow->addWidget(validity);
    column->addLayout(titleRow);
    column->addSpacing(20);

    const PlainLabelStyle caption{.pixelSize = 13, .color = tokens.textSecondary};
    column->addWidget(makePlainLabel(QStringLiteral("链接"), card, caption));
    column->addSpacing(6);
    QLabel* link = makePlainLabel(url, nullptr, {.pixelSize = 14, .wordWrap = true});
    link->setObjectName(QStringLiteral("share-link"));
    // At most two lines of the link show; the rest is cut.
    link->setMaximumHeight(2 * link->fontMetrics().lineSpacing() + 2);
    column->addWidget(valueBox(link, card));
    column->addSpacing(16);

    column->addWidget(makePlainLabel(QStringLiteral("访问密码"), card, caption));
    column->addSpacing(6);
    // The password starts from the dialog's font, is set at 16 px semi-bold and gets 6 px between
    // characters, making each character easy to read and copy out by hand.
    QFont passwordFont = font();
    passwordFont.setPixelSize(16);
    passwordFont.setWeight(QFont::DemiBold);
    passwordFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    QLabel* secret = makePlainLabel(password, nullptr, {.font = passwordFont, .alignment = Qt::AlignCenter});
    secret->setObjectName(QStringLiteral("share-password"));
    column->addWidget(valueBox(secret, card));
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* copyPassword = copyButton(QStringLiteral("复制密码"), QStringLiteral("share-copy-password"),
                                    AppButtonVariant::outlined, card);
    // The text is captured by value, so each button copies the text the dialog was built with.
    connect(copyPassword, &QPushButton::clicked, this, [this, password] {
        // An empty handler makes the buttons do nothing, since calling an empty std::function
        // would throw.
        if (m_copy)
            m_copy(password, Copied::password);
    });
    buttons->addWidget(copyPassword);
    auto* copyLink =
        copyButton(QStringLiteral("复制链接"), QStringLiteral("share-copy-link"), AppButtonVariant::filled, card);
    connect(copyLink, &QPushButton::clicked, this, [this, url] {
        if (m_copy)
            m_copy(url, Copied::link);
    });
    buttons->addWidget(copyLink);
    column->addLayout(buttons);
}

} // namespace cf
