#include "ui/widgets/app_dialog_frame.h"

#include <algorithm>

#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/theme/window_compositing.h"

namespace cf {

namespace {

constexpr int kCornerRadius = 16;
constexpr int kDimAlpha = 82;

// Painted inside the parent window, so it needs no compositing manager.
// It takes every click that lands on it, so nothing under it reacts to the
// click that dismisses a dialog.
class DialogDim final : public QWidget {
public:
    explicit DialogDim(QWidget* window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("app-dialog-dim"));
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, kDimAlpha));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

class DialogDimmer final : public QObject {
public:
    DialogDimmer(QDialog* dialog, QWidget* window)
        : QObject(dialog)
        , m_window(window)
    {
        dialog->installEventFilter(this);
    }
    ~DialogDimmer() override
    {
        if (m_dim)
            m_dim->deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Resize && m_dim)
                m_dim->setGeometry(m_window->rect());
        } else if (event->type() == QEvent::Show) {
            show();
        } else if (event->type() == QEvent::Hide && m_dim) {
            m_dim->hide();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void show()
    {
        if (!m_window)
            return;
        if (!m_dim) {
            m_dim = new DialogDim(m_window);
            m_window->installEventFilter(this);
        }
        m_dim->setGeometry(m_window->rect());
        m_dim->show();
        m_dim->raise();
    }

    QPointer<QWidget> m_window;
    QPointer<DialogDim> m_dim;
};

// QDialog centres itself less the caption it guesses a window manager adds
// (up to 40 px up and 10 px left when it sees no frame), so a frameless card
// opens above and left of the middle; it is placed again at its shown size.
class CentreOnWindow final : public QObject {
public:
    explicit CentreOnWindow(QDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show && !event->spontaneous())
            centre();
        return QObject::eventFilter(watched, event);
    }

private:
    void centre()
    {
        QWidget* parent = m_dialog->parentWidget();
        if (!parent)
            return;
        const QRect window = parent->window()->frameGeometry();
        QRect placed(QPoint(), m_dialog->frameGeometry().size());
        placed.moveCenter(window.center());
        if (const QScreen* screen = parent->window()->screen()) {
            const QRect available = screen->availableGeometry();
            placed.moveLeft(std::max(available.left(), std::min(placed.left(), available.right() - placed.width() + 1)));
            placed.moveTop(std::max(available.top(), std::min(placed.top(), available.bottom() - placed.height() + 1)));
        }
        m_dialog->move(placed.topLeft());
    }

    QDialog* m_dialog;
};

// Cuts the corners where the window system cannot blend them away.
class CornerMask final : public QObject {
public:
    explicit CornerMask(QDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Resize) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(m_dialog->rect()), kCornerRadius, kCornerRadius);
            m_dialog->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDialog* m_dialog;
};

// A popup closes on a press outside its window; this also counts a press on
// the dialog's own margin around the card (where its shadow is) as outside.
class OutsideClickDismissal final : public QObject {
public:
    OutsideClickDismissal(QDialog* dialog, QWidget* card)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_card(card)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_dialog || event->type() != QEvent::MouseButtonPress)
            return QObject::eventFilter(watched, event);
        const QPoint position = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (m_card->geometry().contains(position))
            return QObject::eventFilter(watched, event);
        m_dialog->close();
        return true;
    }

private:
    QDialog* m_dialog;
    QWidget* m_card;
};

} // namespace

void dimParentWhileShown(QDialog* dialog)
{
    QWidget* parent = dialog->parentWidget();
    if (!parent)
        return;
    new DialogDimmer(dialog, parent->window());
}

ElevatedSurface* installAppDialogFrame(QDialog* dialog, AppDialogFrameOptions options)
{
    // A popup grabs the pointer while it shows, so a click anywhere outside
    // it (on the dimmed window, too) reaches it and closes it, with or
    // without a window manager. A modal dialog leaves its blocked window
    // deaf to such clicks.
    const Qt::WindowFlags kind = options.closesOnOutsideClick ? Qt::Popup : Qt::Dialog;
    dialog->setWindowFlags(kind | Qt::FramelessWindowHint);
    // The click that dismisses is not passed on to what lies under it.
    dialog->setAttribute(Qt::WA_NoMouseReplay, options.closesOnOutsideClick);
    const bool translucent = windowSystemComposites();
    dialog->setAttribute(Qt::WA_TranslucentBackground, translucent);
    if (!translucent)
        new CornerMask(dialog);

    const AppColorScheme& scheme = AppColorScheme::of();
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto* card = new ElevatedSurface(dialog);
    card->setObjectName(QStringLiteral("app-dialog-card"));
    card->setCornerRadius(kCornerRadius);
    card->setSurfaceColor(scheme.surface);
    if (translucent)
        card->setShadow(AppDesignTokens::of().shadowLg);
    else
        // Without a shadow, a border keeps the card apart from a white page.
        card->setBorder(scheme.outlineVariant, 1);
    outer->addWidget(card);
    if (options.closesOnOutsideClick)
        new OutsideClickDismissal(dialog, card);
    new CentreOnWindow(dialog);
    dimParentWhileShown(dialog);
    return card;
}

} // namespace cf
