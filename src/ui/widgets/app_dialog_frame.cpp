#include "ui/widgets/app_dialog_frame.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"
#include "ui/theme/elevated_surface.h"
#include "ui/theme/window_compositing.h"

namespace cf {

namespace {

constexpr int kCornerRadius = 16;
constexpr int kDimAlpha = 82;

// Painted inside the parent window, so it needs no compositing manager.
class DialogDim final : public QWidget {
public:
    explicit DialogDim(QWidget* window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("app-dialog-dim"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, kDimAlpha));
    }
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
        if (event->type() == QEvent::Show)
            show();
        else if (event->type() == QEvent::Hide && m_dim)
            m_dim->hide();
        return QObject::eventFilter(watched, event);
    }

private:
    void show()
    {
        if (!m_window)
            return;
        if (!m_dim)
            m_dim = new DialogDim(m_window);
        m_dim->setGeometry(m_window->rect());
        m_dim->show();
        m_dim->raise();
    }

    QPointer<QWidget> m_window;
    QPointer<DialogDim> m_dim;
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
    // A popup closes on a click outside it, also without a window manager.
    const Qt::WindowFlags kind = options.closesOnOutsideClick ? Qt::Popup : Qt::Dialog;
    dialog->setWindowFlags(kind | Qt::FramelessWindowHint);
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
    dimParentWhileShown(dialog);
    return card;
}

} // namespace cf
