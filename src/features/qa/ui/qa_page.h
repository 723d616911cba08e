#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

// moc cannot parse the concepts of the coroutine headers.
#ifndef Q_MOC_RUN
#include <qcoro/qcorotask.h>
#endif

#include "features/qa/logic/qa_page_host.h"
#include "native/generated/core_types.h"

class QLabel;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace cf {

class ProviderContainer;
class QaPageController;
class QaTopicsPanel;
class RagQaView;
class Router;

// The page of "/qa": conversations about all meetings, called topics. A
// collapsible topics panel on the left; on the right the active topic's
// title and its question-answering view with scope "recent". One topic is
// always active while the list is loaded: the page creates one when there
// is none. Renders its controller's view state and hosts its notices.
class QaPage final : public QWidget, private QaPageHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaPage)

public:
    QaPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~QaPage() override;

    std::optional<QString> activeTopicId() const;
    bool isPanelCollapsed() const;
    QaTopicsPanel* topicsPanel() const { return m_panel; }
    RagQaView* conversation() const { return m_view; }

    static constexpr int kPanelWidth = 264;
    static constexpr int kPanelAnimationMs = 200;
    static constexpr int kColumnWidth = 860;
    static constexpr int kColumnBreakpoint = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void applyPanelWidth(bool animated);
    void layoutColumn();
    void elideTitle();

    void showError(const QString& message) override;

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    std::unique_ptr<QaPageController> m_controller;
    // The collapsed state the panel's width shows; a click slides it there.
    bool m_shownCollapsed = false;
    bool m_slidePanel = false;

    QWidget* m_topicsArea;
    QStackedWidget* m_topicsStack;
    QaTopicsPanel* m_panel;
    QVariantAnimation* m_panelAnimation;
    QWidget* m_right;
    QWidget* m_column;
    QToolButton* m_toggle;
    QLabel* m_title;
    QString m_fullTitle;
    QWidget* m_body;
    RagQaView* m_view = nullptr;
};

} // namespace cf
