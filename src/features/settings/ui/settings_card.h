#pragma once

#include <optional>
#include <variant>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "ui/theme/app_icons.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/elevated_surface.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace cf {

class AppSwitch;

namespace settings_ui {

// The second line of a control whose value is not yet read.
extern const QString kLoadingText;
// The page's margin around its list of cards.
inline constexpr int kPageMargin = 32;
// The sliders move in steps of five minutes.
inline constexpr int kMinutesStep = 5;
// The icon at the end of a row.
inline constexpr int kTrailingIconSize = 18;

QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize = 0, bool semiBold = false,
                   const QColor& color = QColor());
QLabel* secondaryLabel(const QString& text, QWidget* parent);
// The heading above a group of cards.
QWidget* groupHeading(const QString& text, QWidget* parent);
QLabel* iconLabel(AppSvgIcon icon, int size, const QColor& color, QWidget* parent);
// "30 分钟".
QString minutesText(int minutes);

using TileIcon = std::variant<AppIcon, AppSvgIcon>;

struct NavigationLook {
    TileIcon icon;
    QColor tileBackground;
    QColor iconColor;
    bool circularTile = false;
    QColor titleColor;
};

NavigationLook subtleLook(TileIcon icon);
NavigationLook dangerLook(AppSvgIcon icon);

// A tappable row: icon tile, title over subtitle (named `key` + "-subtitle"),
// trailing chevron.
QPushButton* navigationRow(const QString& key, const QString& title, const QString& subtitle,
                           const NavigationLook& look, QWidget* parent, QLabel** subtitleLabel = nullptr);

// A switch row: title, over a second line (named `key` + "-subtitle") when
// one is asked for, the switch at the right.
AppSwitch* switchRow(const QString& key, const QString& title, QVBoxLayout* rows, QWidget* parent,
                     QLabel** subtitleLabel);

} // namespace settings_ui

// One card of the settings page: an optional title and subtitle, then the
// rows its subclass adds.
class SettingsCard : public ElevatedSurface {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsCard)

public:
    SettingsCard(const QString& title, const QString& subtitle, QWidget* parent);
    ~SettingsCard() override;

protected:
    QVBoxLayout* rows() const { return m_rows; }

private:
    QVBoxLayout* m_rows = nullptr;
};

// A column of radio choices in a card, each standing for a value; shown
// faded and inert until the stored values are known.
class SettingsRadioGroup final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsRadioGroup)

public:
    explicit SettingsRadioGroup(QWidget* parent);
    ~SettingsRadioGroup() override;

    QAbstractButton* addChoice(const QString& caption, const QString& key, int value);
    // A line below the last choice, indented under its caption.
    QLabel* addNote(const QString& text);
    void setChoiceSpacing(int spacing);
    // Checks the choice of `value` alone.
    void check(int value);
    void setLoaded(bool loaded);

signals:
    // The user took the choice of `value`.
    void chosen(int value);

private:
    struct Choice {
        QAbstractButton* button;
        int value;
    };

    QVBoxLayout* m_layout = nullptr;
    QList<Choice> m_choices;
};

} // namespace cf
