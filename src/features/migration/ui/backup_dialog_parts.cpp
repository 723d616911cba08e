/*
 * Builds the widgets both backup dialogs share and the frame they derive from. BackupDialogFrame
 * holds a title, a stack with one page per step and a button row; a subclass creates its pages
 * with addPage and switches among them with showPage, which also fits the dialog to the shown
 * page. A subclass sets the busy flag, and while it is set reject does nothing.
 * BackupPasswordField does not flip its own echo mode: it reports eye taps, and its owner sets the
 * mode through setObscured.
 */
#include "features/migration/ui/backup_dialog_parts.h"

#include <algorithm>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_dialog_frame.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

namespace {

// Resolution of a determinate bar. For example, a fraction of 0.4237 shows as 423 of the 1000
// steps.
constexpr int kProgressSteps = 1000;

// An eye, crossed out while the text is hidden.
QIcon eyeIcon(bool crossed)
{
    constexpr int size = 32;
    QPixmap pixmap = emptyGlyphPixmap(size, 1.0);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(AppDesignTokens::of().textSecondary, 2.5);
    painter.setPen(pen);
    // Two quadratic curves run from the left corner (3,16) to the right corner (29,16), one bowing
    // up and one down, and form the outline. The circle of radius 4.5 at the centre is the pupil.
    QPainterPath eye;
    eye.moveTo(3, 16);
    eye.quadTo(16, 3, 29, 16);
    eye.quadTo(16, 29, 3, 16);
    painter.drawPath(eye);
    painter.drawEllipse(QPointF(16, 16), 4.5, 4.5);
    if (crossed)
        painter.drawLine(QPointF(5, 27), QPointF(27, 5));
    return QIcon(pixmap);
}

} // namespace

QLabel* backupPlainLabel(const QString& text, QWidget* parent)
{
    return makePlainLabel(text, parent, {.wordWrap = true});
}

QLabel* backupSecondaryLabel(const QString& text, QWidget* parent)
{
    return makePlainLabel(
        text, parent,
        {.font = appFont(AppTextStyle::secondary), .color = AppDesignTokens::of().textSecondary, .wordWrap = true});
}

// Starts empty and hidden, so it takes no room in the layout until a caller gives it text and
// shows it.
QLabel* backupErrorLabel(QWidget* parent)
{
    QLabel* label = makePlainLabel(
        QString(), parent, {.font = appFont(AppTextStyle::secondary), .color = AppColorScheme::of().error, .wordWrap = true});
    label->hide();
    return label;
}

// The pixmap is rendered at the label's device pixel ratio, while the label is fixed to the
// logical size. A size of 18 gives an 18x18 label.
QLabel* backupIconLabel(AppIcon icon, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(appIconPixmap(icon, size, color, label->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

QWidget* backupWarningBox(const QString& text, QWidget* parent)
{
    // The object name scopes the style sheet to this frame, so the child labels do not pick up its
    // background or radius.
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("backup-warning-box"));
    const QColor fill = withOpacity(AppColorScheme::of().errorContainer, 0.3);
    box->setStyleSheet(QStringLiteral("#backup-warning-box { background: %1; border-radius: 8px; }")
                           .arg(fill.name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(backupIconLabel(AppIcon::warningRounded, AppColorScheme::of().error, 18, box), 0, Qt::AlignTop);
    QLabel* label = backupPlainLabel(text, box);
    label->setFont(appFont(AppTextStyle::secondary));
    row->addWidget(label, 1);
    return box;
}

QPushButton* backupDialogButton(const QString& label, const QString& key, QWidget* parent)
{
    // Auto-default is off, so Enter in a line edit does not press one of these buttons. The key
    // becomes the object name.
    auto* button = new QPushButton(label, parent);
    button->setObjectName(key);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

BackupPasswordField::BackupPasswordField(const QString& label, const QString& key, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QLabel* caption = backupPlainLabel(label, this);
    caption->setFont(appFont(AppTextStyle::label));
    caption->setBuddy(m_edit);
    column->addWidget(caption);
    m_edit->setObjectName(key);
    setFormControlStyle(m_edit);
    m_edit->setAccessibleName(label);
    // Always "•", whatever the style would draw.
    m_edit->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
    m_eye = m_edit->addAction(eyeIcon(true), QLineEdit::TrailingPosition);
    m_eye->setObjectName(key + QStringLiteral("-eye"));
    // The eye only emits toggleRequested. The owning dialog can then set every one of its fields
    // at once through setObscured.
    connect(m_eye, &QAction::triggered, this, &BackupPasswordField::toggleRequested);
    connect(m_edit, &QLineEdit::textChanged, this, &BackupPasswordField::textEdited);
    column->addWidget(m_edit);
    // A new QLineEdit echoes in Normal mode, so this call gets past the early return in
    // setObscured. It sets Password mode, the crossed eye and the tooltip.
    setObscured(true);
}

QString BackupPasswordField::text() const
{
    return m_edit->text();
}

void BackupPasswordField::setObscured(bool obscured)
{
    // Returning when the mode already matches skips rebuilding the icon. The dialogs call this on
    // every render.
    const QLineEdit::EchoMode mode = obscured ? QLineEdit::Password : QLineEdit::Normal;
    if (m_edit->echoMode() == mode)
        return;
    m_edit->setEchoMode(mode);
    m_eye->setIcon(eyeIcon(obscured));
    m_eye->setToolTip(obscured ? QStringLiteral("显示密码") : QStringLiteral("隐藏密码"));
}

void showBackupProgress(QProgressBar* bar, double fraction)
{
    // A 0..0 range makes QProgressBar show a busy indicator, so a fraction of 0 or below spins.
    // Values above 1 clamp to the full 1000.
    if (fraction <= 0) {
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, kProgressSteps);
    bar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * kProgressSteps));
}

BackupProgressWidgets addBackupProgress(QVBoxLayout* column, QWidget* page, const QString& key, const QString& hint)
{
    auto* bar = new QProgressBar(page);
    bar->setObjectName(key + QStringLiteral("-progress"));
    setLinearProgressStyle(bar);
    column->addWidget(bar);
    QLabel* text = backupPlainLabel(QString(), page);
    text->setObjectName(key + QStringLiteral("-progress-text"));
    column->addWidget(text);
    column->addWidget(backupSecondaryLabel(hint, page));
    return {bar, text};
}

BackupDialogFrame::BackupDialogFrame(QWidget* parent)
    : QDialog(parent)
    , m_title(backupPlainLabel(QString(), this))
    , m_pages(new QStackedWidget(this))
    , m_buttons(new QHBoxLayout)
{
    auto* column = new QVBoxLayout(installAppDialogFrame(this));
    // The dialog is window-modal, so it blocks only its parent's window. WA_DeleteOnClose frees
    // the dialog once it closes, so a caller's raw pointer is only good until then.
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    m_title->setObjectName(QStringLiteral("backup-dialog-title"));
    m_title->setFont(appFont(AppTextStyle::title));
    column->addWidget(m_title);
    m_pages->setFixedWidth(kContentWidth);
    column->addWidget(m_pages);
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
    // SetFixedSize makes the dialog follow the layout's size hint, so adjustSize in showPage can
    // shrink it as well as grow it.
    column->setSizeConstraint(QLayout::SetFixedSize);
}

void BackupDialogFrame::reject()
{
    // Every path that calls reject is blocked while busy, including cancel buttons wired to
    // reject. accept and done are not blocked.
    if (m_busy)
        return;
    QDialog::reject();
}

QVBoxLayout* BackupDialogFrame::addPage(QWidget** page)
{
    *page = new QWidget(m_pages);
    auto* column = new QVBoxLayout(*page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_pages->addWidget(*page);
    return column;
}

void BackupDialogFrame::showPage(QWidget* page, const QString& title)
{
    m_title->setText(title);
    setWindowTitle(title);
    m_pages->setCurrentWidget(page);
    // The stack would take the height of its tallest page; the dialog fits
    // the shown one.
    const int height = page->hasHeightForWidth() ? page->heightForWidth(kContentWidth) : page->sizeHint().height();
    m_pages->setFixedHeight(height);
    adjustSize();
}

} // namespace cf
