#pragma once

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

#include "native/generated/core_types.h"

class QLabel;
class QStackedWidget;
class QToolButton;
class QVariantAnimation;

namespace cf {

class ProviderContainer;
class QaTopicsPanel;
class RagQaView;
class Router;

// The page of "/qa": conversations about all meetings, called topics. A
// collapsible topics panel on the left; on the right the active topic's
// title and its question-answering view with scope "recent". One topic is
// always active while the list is loaded: the page creates one when there
// is none.
class QaPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QaPage)

public:
    QaPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);
    ~QaPage() override;

    std::optional<QString> activeTopicId() const { return m_activeTopicId; }
    bool isPanelCollapsed() const { return m_panelCollapsed; }
    QaTopicsPanel* topicsPanel() const { return m_panel; }
    RagQaView* conversation() const { return m_view; }

    static constexpr int kPanelWidth = 264;
    static constexpr int kPanelAnimationMs = 200;
    static constexpr int kColumnWidth = 860;
    static constexpr int kColumnBreakpoint = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onTopics();
    // Follows the answers of the topics shown so far: a finished one
    // reloads the list.
    void followConversation(const QString& id);
    void onConversation(const QString& id);
    bool activeSending() const;
    void render();
    void setActive(const std::optional<QString>& id);
    void ensureActiveAfterFrame();
    void ensureActive(const QList<ChatTopic>& topics);
    void reloadTopics();
    QCoro::Task<void> autoCreateTopic();
    QCoro::Task<void> createTopic();
    void onTopicDeleted(const QString& id);
    QCoro::Task<void> toggleCollapsed(bool collapsed);
    QCoro::Task<void> loadCollapsed();
    void applyPanelWidth(bool animated);
    void layoutColumn();
    void elideTitle();

    ProviderContainer& m_container;
    QPointer<Router> m_router;
    bool m_panelCollapsed = false;
    std::optional<QString> m_activeTopicId;
    bool m_autoCreatingTopic = false;
    // Whether each followed topic's answer was arriving at its last change.
    QHash<QString, bool> m_lastSending;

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
