#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"

class QEvent;
class QFrame;
class QPushButton;
class QWidget;

namespace cf {

class AppSpinner;

// The small pieces the post-meeting page's parts are built of.

// A text button with an 18 px icon, keyed by `key`.
QPushButton* toolButton(const QString& text, const QString& key, AppSvgIcon icon, AppButtonVariant variant,
                        QWidget* parent);
// A 20 px high vertical line between groups of toolbar buttons.
QFrame* shortVerticalDivider(QWidget* parent);
QWidget* progressCircle(QWidget* parent);
// A two-segment switch: two checkable buttons of which one is checked.
QWidget* segmentSwitch(const QString& key, const QString& first, const QString& second, QPushButton** firstButton,
                       QPushButton** secondButton, QWidget* parent);
// The toolbar's panel switches are drawn selected while their view is open:
// the filled icon in the primary colour over a tint of the primary container.
void styleToggle(QPushButton* button, AppSvgIcon filled);

// A 16 px progress circle in the place of a button's icon while the button
// is busy; the label keeps its place beside it.
class ButtonBusyIcon final : public QObject {
public:
    explicit ButtonBusyIcon(QPushButton* button);

    void setBusy(bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPushButton* m_button;
    QIcon m_idle;
    QIcon m_blank;
    AppSpinner* m_spinner;
    bool m_busy = false;
};

} // namespace cf
