#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "features/onboarding/logic/onboarding_controller.h"
#include "features/onboarding/logic/onboarding_page_controller.h"
#include "ui/theme/app_fonts.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace cf {

class ElevatedSurface;

// The three bars of the onboarding, the current one long, and "第 n 步 / 共 3 步".
class OnboardingStepIndicator final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingStepIndicator)

public:
    explicit OnboardingStepIndicator(int currentStep, QWidget* parent = nullptr);

    static constexpr int kStepCount = 3;
};

// Frames one step: the subtle page background carrying the step's key, the
// content centred and scrollable, the indicator at the bottom and an
// optional widget over the top-right corner.
class OnboardingStepScaffold final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingStepScaffold)

public:
    OnboardingStepScaffold(const QString& key, OnboardingStep step, QWidget* content, QWidget* parent = nullptr);

    void setCornerWidget(QWidget* corner);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCorner();

    QPointer<QWidget> m_corner;
};

// What the three step views share: the page's controller, the container
// for the widgets of other features they hold, and whether the view is
// still the page's current step.
class OnboardingStepView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OnboardingStepView)

public:
    ~OnboardingStepView() override;

    bool isCurrent() const { return m_current; }
    // The page has replaced the view; it goes on the next turn.
    void retire() { m_current = false; }
    // Shows the controller's current state.
    virtual void render() = 0;

protected:
    OnboardingStepView(OnboardingPageController& page, QWidget* parent);

    // The column every step lays out in, beginning with the brand mark; the
    // scaffold becomes the view's only child.
    QVBoxLayout* buildFrame(const QString& key, OnboardingStep step);
    // After the column's content changed: the column may grow beyond its
    // usual width where a child can not shrink (the login card's fixed
    // width), rather than cut it off.
    void fitColumn();
    OnboardingStepScaffold* scaffold() const { return m_scaffold; }

    bool event(QEvent* event) override;

    OnboardingPageController& m_page;

private:
    bool m_current = true;
    OnboardingStepScaffold* m_scaffold = nullptr;
    QWidget* m_column = nullptr;
    bool m_fitPending = false;
};

// Building blocks the step layouts share.
QLabel* onboardingText(const QString& text, QWidget* parent, int pixelSize, const QColor& color, bool bold = false);
// A step's centred title: the steps' heading size, or the page-title size
// for the welcome.
QLabel* onboardingTitle(const QString& text, QWidget* parent, AppTextStyle style = AppTextStyle::heading);
// The white card of the steps: corners of 16, the outline as border, the
// large shadow when `raised`.
ElevatedSurface* onboardingCard(QWidget* parent, bool raised, int padding);
// A link-looking text button in the primary colour with a hand cursor.
QPushButton* onboardingLink(const QString& text, QWidget* parent);

// A white progress ring that takes a button's label while it is busy.
class ButtonBusyRing final {
public:
    ButtonBusyRing(QPushButton* button, QString label);

    void setBusy(bool busy);

private:
    QPushButton* m_button;
    QProgressBar* m_ring;
    QString m_label;
};

} // namespace cf
