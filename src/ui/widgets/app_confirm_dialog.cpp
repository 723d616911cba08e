/*
 * Builds and runs a confirmation dialog: a framed card holding a title, a scrolling area with the
 * message and an optional extra widget, and a row of buttons, sized to its text. A button click
 * goes through choose, which records the outcome and closes the dialog through done. Both done and
 * the destructor call settle, which writes the outcome once into a shared state and resumes an
 * awaiting coroutine on a later turn of the event loop. open shows the dialog window-modal and
 * returns at once, show awaits closed(), and the dialog deletes itself once finished.
 */
#include "ui/widgets/app_confirm_dialog.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/widgets/app_dialog_frame.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"

namespace cf {

namespace {

constexpr int kMinWidth = 280;
constexpr int kMaxWidth = 560;
constexpr int kSidePadding = 24;

QLabel* plainLabel(const QString& text, const QFont& font, QWidget* parent)
{
    // Word wrap lets long text wrap inside the width the constructor fixes.
    return makePlainLabel(text, parent, {.font = font, .color = argb(0xFF1D1D1F), .wordWrap = true});
}

QPushButton* dialogButton(const QString& label, const QString& key, AppButtonVariant variant, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    if (!key.isEmpty())
        button->setObjectName(key);
    // Without auto-default, a button that takes the focus does not become the default; only the
    // preferred button is made one.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    setButtonVariant(button, variant);
    return button;
}

// The widest line at its natural width, with the text split on newlines. Empty text gives 0.
int widestLine(const QString& text, const QFont& font)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

AppConfirmDialog* AppConfirmDialog::open(QWidget* context, AppConfirmDialogOptions options)
{
    // With no context the dialog has no parent, so it dims and centres over nothing.
    QWidget* window = context ? context->window() : nullptr;
    auto* dialog = new AppConfirmDialog(window, std::move(options));
    dialog->QDialog::open();
    return dialog;
}

QCoro::Task<ConfirmOutcome> AppConfirmDialog::show(QWidget* context, AppConfirmDialogOptions options)
{
    // The awaiter holds its own reference to the shared state, so the outcome is still readable
    // after the dialog has deleted itself.
    const AppConfirmDialog* dialog = open(context, std::move(options));
    co_return co_await dialog->closed();
}

AppConfirmDialog::AppConfirmDialog(QWidget* parent, AppConfirmDialogOptions options)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("app-confirm-dialog"));
    setWindowTitle(options.title);
    // Dismissing it by a click outside gives no value, like Escape.
    m_card = installAppDialogFrame(this, {.closesOnOutsideClick = true});
    // The width follows the text and the height the screen (fitSize), not
    // the layout's size hint.
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(kSidePadding, 24, kSidePadding, 16);
    column->setSpacing(0);

    auto* title = plainLabel(options.title, appFont(AppTextStyle::title), m_card);
    title->setObjectName(QStringLiteral("app-confirm-dialog-title"));
    column->addWidget(title);
    column->addSpacing(16);

    // Created without a parent; setWidget below hands it to the scroll area.
    m_content = new QWidget;
    auto* contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    auto* message = plainLabel(options.message, appFont(AppTextStyle::secondary), m_content);
    message->setObjectName(QStringLiteral("app-confirm-dialog-message"));
    contentColumn->addWidget(message);
    if (options.extra) {
        contentColumn->addSpacing(12);
        options.extra->setParent(m_content);
        contentColumn->addWidget(options.extra, 0, Qt::AlignLeft);
    }
    QScrollArea* scroll = makeVerticalScrollArea(m_card);
    // Neither the viewport nor the content fills a background, so the card's surface shows through
    // behind the message.
    scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    scroll->setWidget(m_content);
    m_scroll = scroll;
    column->addWidget(scroll);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    const bool hasSecondary = options.secondaryLabel.has_value();
    m_cancelButton = dialogButton(options.cancelLabel, options.cancelKey, AppButtonVariant::text, m_card);
    connect(m_cancelButton, &QPushButton::clicked, this,
            [this, hasSecondary] { choose(hasSecondary ? ConfirmOutcome() : ConfirmOutcome(false)); });
    buttons->addWidget(m_cancelButton);
    if (hasSecondary) {
        m_secondaryButton =
            dialogButton(*options.secondaryLabel, options.secondaryKey, AppButtonVariant::text, m_card);
        connect(m_secondaryButton, &QPushButton::clicked, this, [this] { choose(false); });
        buttons->addWidget(m_secondaryButton);
    }
    m_confirmButton = dialogButton(options.confirmLabel, options.confirmKey, AppButtonVariant::filled, m_card);
    setButtonVariant(m_confirmButton, AppButtonVariant::filled, options.isDestructive);
    connect(m_confirmButton, &QPushButton::clicked, this, [this] { choose(true); });
    buttons->addWidget(m_confirmButton);
    column->addLayout(buttons);
    // Enter answers the dialog: it confirms, except where confirming
    // destroys something, where the safe choice waits under Enter instead.
    QPushButton* preferred = options.isDestructive ? m_cancelButton : m_confirmButton;
    preferred->setDefault(true);
    preferred->setFocus(Qt::OtherFocusReason);

    // The card takes the width its text asks for, within the dialog limits.
    const int textWidth = std::max(widestLine(options.title, title->font()), widestLine(options.message, message->font()));
    const int extraWidth = options.extra ? options.extra->sizeHint().width() : 0;
    // Example: title 200 px, message 400 px, buttons 180 px gives 400 + 48 = 448, which lies
    // within 280–560. A 600 px message would give 648, clamped to 560, and the message then wraps.
    const int surfaceWidth = std::clamp(std::max({textWidth, extraWidth, buttons->minimumSize().width()}) + 2 * kSidePadding,
                                        kMinWidth, kMaxWidth);
    // The card's contents margins are the room for its shadow, so the dialog is wider than the
    // card by that much.
    const QMargins shadow = m_card->contentsMargins();
    setFixedWidth(surfaceWidth + shadow.left() + shadow.right());
    fitSize();

    // Deleting itself on finished is what lets open() hand out a pointer that nobody needs to
    // free.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);
}

AppConfirmDialog::~AppConfirmDialog()
{
    // Closed by its window going away: no choice was made.
    settle();
}

void AppConfirmDialog::fitSize()
{
    // The width the message area gets: the dialog's width less the shadow margins and the two side
    // paddings.
    const int contentWidth = width() - m_card->contentsMargins().left() - m_card->contentsMargins().right() - 2 * kSidePadding;
    // Measured as if the scroll bar took its room: text that wraps one line
    // more there must not make the bar appear at full width.
    const int scrollBar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    const int contentHeight = m_content->layout()->totalHeightForWidth(contentWidth - scrollBar);
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Without any screen, 800 px is taken as the available height.
    const int available = screen ? screen->availableGeometry().height() : 800;
    // Title, gaps, buttons and the room of the shadow stay visible; the
    // message scrolls.
    const int rest = sizeHint().height() - m_scroll->sizeHint().height();
    // Example: an 900 px high screen with 200 px of other parts gives a limit of 620. A 1000 px
    // message is then fixed at 620 and scrolls. The area never shrinks below 48 px.
    const int limit = std::max(48, available - 80 - rest);
    m_scroll->setFixedHeight(std::clamp(contentHeight, 0, limit));
    // adjustSize lets the dialog take the new height of the scroll area.
    adjustSize();
}

void AppConfirmDialog::choose(ConfirmOutcome outcome)
{
    m_choice = outcome;
    // Only true accepts; false and no value both reject.
    done(outcome == true ? QDialog::Accepted : QDialog::Rejected);
}

void AppConfirmDialog::done(int result)
{
    // QDialog::done hides the dialog and emits finished before the outcome settles. Escape reaches
    // here through reject with m_choice empty, so the outcome then has no value.
    QDialog::done(result);
    const bool first = !m_state->settled;
    settle();
    // done can run again on a dialog that is already closed; outcomeReady fires only on the first
    // call.
    if (first)
        emit outcomeReady(m_state->outcome);
}

void AppConfirmDialog::settle()
{
    settleConfirmOutcome(m_state, m_choice);
}

void settleConfirmOutcome(const std::shared_ptr<ConfirmOutcomeState>& state, ConfirmOutcome outcome)
{
    // Only the first settling counts, so whichever of done and the destructor comes first decides
    // the outcome.
    if (state->settled)
        return;
    state->settled = true;
    state->outcome = outcome;
    // Queued on the application object, the resume runs after the current event has been handled,
    // not inside done or the destructor. The lambda's copy of the shared pointer keeps the state
    // alive until then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [state] {
            // The handle is cleared before resuming, so it cannot be resumed twice. If nothing
            // awaits yet, a later co_await finds the state settled and does not suspend.
            if (state->waiter)
                std::exchange(state->waiter, {}).resume();
        },
        Qt::QueuedConnection);
}

} // namespace cf
