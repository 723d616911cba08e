#include "features/qa/ui/qa_topics_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/core_providers.h"
#include "platform/async/spawn.h"
#include "platform/state/provider_container.h"
#include "ui/list/row_tool_tip.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_confirm_dialog.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/runes_length_formatter.h"

namespace cf {

namespace {

class TopicRow final : public QWidget {
public:
    TopicRow(bool selected, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent)
        , m_selected(selected)
        , m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColorScheme::of().surfaceContainerHighest);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    bool m_selected;
    std::function<void()> m_onClick;
};

void showPlainSnackBar(const QPointer<AppSnackBarHost>& messenger, const QString& message)
{
    AppSnackBar::showOn(messenger, message, AppSnackBarType::info);
}

} // namespace

QaTopicsPanel::QaTopicsPanel(ProviderContainer& container, std::unique_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent)
    , m_controller(makeQaTopicsController(container, std::move(clock)))
{
    setObjectName(QStringLiteral("qa-topics-panel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#qa-topics-panel { border-right: 1px solid %1; }")
                      .arg(AppDesignTokens::of().chromeBorder.name(QColor::HexArgb)));
    const QColor secondary = AppDesignTokens::of().textSecondary;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto* create = new QPushButton(appSvgIconSet(AppSvgIcon::add, 16, AppColorScheme::of().primary),
                                   QStringLiteral("新建对话"), this);
    create->setObjectName(QStringLiteral("qa-new-topic"));
    setButtonVariant(create, AppButtonVariant::outlined);
    connect(create, &QPushButton::clicked, this, &QaTopicsPanel::createRequested);
    layout->addWidget(create);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("qa-topic-search"));
    m_search->setPlaceholderText(QStringLiteral("搜索对话…"));
    m_search->addAction(appSvgIconSet(AppSvgIcon::search, 16, secondary), QLineEdit::LeadingPosition);
    setFormControlStyle(m_search);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_controller->setQuery(text); });
    connect(m_controller.get(), &QaTopicsController::stateChanged, this, &QaTopicsPanel::rebuild);
    layout->addWidget(m_search);

    QScrollArea* scroll = makeVerticalScrollArea(this);
    auto* content = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(content);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    rebuild();
}

QaTopicsPanel::~QaTopicsPanel() = default;

QString QaTopicsPanel::query() const
{
    return m_controller->state().query;
}

void QaTopicsPanel::setTopics(const QList<ChatTopic>& topics)
{
    if (topics == m_controller->topics())
        return;
    m_controller->setTopics(topics);
    rebuild();
}

void QaTopicsPanel::setActiveTopicId(const std::optional<QString>& id)
{
    if (id == m_activeTopicId)
        return;
    m_activeTopicId = id;
    rebuild();
}

void QaTopicsPanel::setSending(bool sending)
{
    m_sending = sending;
}

void QaTopicsPanel::rebuild()
{
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor secondary = AppDesignTokens::of().textSecondary;
    const QaTopicsPanelState& state = m_controller->state();
    if (state.groups.isEmpty()) {
        QLabel* empty = makePlainLabel(state.emptyText, nullptr,
                                       {.pixelSize = 13, .color = secondary, .alignment = Qt::AlignCenter});
        empty->setObjectName(QStringLiteral("qa-topics-empty"));
        m_listLayout->addStretch();
        m_listLayout->addWidget(empty);
        m_listLayout->addStretch();
        return;
    }
    for (const QaTopicGroup& group : state.groups) {
        QLabel* header = makePlainLabel(group.label, nullptr, {.pixelSize = 12, .color = secondary});
        header->setObjectName(QStringLiteral("qa-topic-group"));
        header->setContentsMargins(8, 8, 8, 2);
        m_listLayout->addWidget(header);
        for (const ChatTopic& topic : group.topics)
            m_listLayout->addWidget(buildRow(topic));
    }
    m_listLayout->addStretch();
}

QWidget* QaTopicsPanel::buildRow(const ChatTopic& topic)
{
    const bool selected = m_activeTopicId == topic.id;
    const QString id = topic.id;
    auto* row = new TopicRow(
        selected, [this, id] { emit selectRequested(id); }, nullptr);
    row->setObjectName(QStringLiteral("qa-topic-item-") + topic.id);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 4, 6);
    layout->setSpacing(4);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = makePlainLabel(QString(), row, {.pixelSize = 13, .semiBold = selected});
    title->setObjectName(QStringLiteral("qa-topic-title"));
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Cut to one line with an ellipsis once the row has its width.
    title->setText(title->fontMetrics().elidedText(topic.title, Qt::ElideRight, kWidth - 80));
    title->setToolTip(plainToolTipText(topic.title));
    texts->addWidget(title);
    if (!topic.preview.isEmpty()) {
        QLabel* preview =
            makePlainLabel(QString(), row, {.pixelSize = 12, .color = AppDesignTokens::of().textSecondary});
        preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        const QString oneLine = QString(topic.preview).replace(u'\n', u' ');
        preview->setText(preview->fontMetrics().elidedText(oneLine, Qt::ElideRight, kWidth - 80));
        texts->addWidget(preview);
    }
    layout->addLayout(texts, 1);

    auto* menu = new QToolButton(row);
    menu->setObjectName(QStringLiteral("qa-topic-menu-") + topic.id);
    menu->setToolTip(QStringLiteral("会话操作"));
    menu->setAutoRaise(true);
    menu->setIcon(appSvgIconSet(AppSvgIcon::moreVert, 16, AppDesignTokens::of().textSecondary));
    connect(menu, &QToolButton::clicked, this, [this, topic, menu] { openMenu(topic, menu); });
    layout->addWidget(menu, 0, Qt::AlignVCenter);
    return row;
}

void QaTopicsPanel::openMenu(const ChatTopic& topic, QWidget* anchor)
{
    const QColor error = AppColorScheme::of().error;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qa-topic-actions"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* rename =
        menu->addAction(appSvgIconSet(AppSvgIcon::edit, 16, AppColorScheme::of().onSurface), QStringLiteral("重命名"));
    rename->setData(QStringLiteral("rename"));
    QAction* remove = menu->addAction(appSvgIconSet(AppSvgIcon::deleteOutline, 16, error), QStringLiteral("删除"));
    remove->setData(QStringLiteral("delete"));
    remove->setEnabled(canDeleteTopic(topic.id, m_activeTopicId, m_sending));
    connect(rename, &QAction::triggered, this, [this, topic] { spawn(renameTopic(topic)); });
    connect(remove, &QAction::triggered, this, [this, topic] { spawn(deleteTopic(topic)); });
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

QCoro::Task<void> QaTopicsPanel::renameTopic(ChatTopic topic)
{
    const QPointer<AppSnackBarHost> messenger = AppSnackBarHost::of(this);
    const QPointer<QaTopicsPanel> self(this);

    auto* editor = new QWidget;
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(4);
    editorLayout->addWidget(makePlainLabel(QStringLiteral("对话标题"), editor, {.pixelSize = 12}));
    auto* field = new QLineEdit(topic.title, editor);
    field->setObjectName(QStringLiteral("qa-rename-field"));
    setFormControlStyle(field);
    new RunesLengthFormatter(kQaTopicTitleMaxRunes, field);
    editorLayout->addWidget(field);
    QLabel* counter =
        makePlainLabel(QString(), editor,
                       {.pixelSize = 12, .color = AppDesignTokens::of().textSecondary, .alignment = Qt::AlignRight});
    counter->setObjectName(QStringLiteral("qa-rename-counter"));
    editorLayout->addWidget(counter);

    AppConfirmDialogOptions options;
    options.title = QStringLiteral("重命名对话");
    options.confirmLabel = QStringLiteral("保存");
    options.confirmKey = QStringLiteral("qa-rename-confirm");
    options.cancelKey = QStringLiteral("qa-rename-cancel");
    options.extra = editor;
    AppConfirmDialog* dialog = AppConfirmDialog::open(this, std::move(options));
    const auto follow = [field, counter, dialog] {
        counter->setText(topicRenameCounter(field->text()));
        dialog->confirmButton()->setEnabled(canSaveTopicTitle(field->text()));
    };
    connect(field, &QLineEdit::textChanged, dialog, follow);
    follow();
    field->setFocus();
    field->selectAll();
    // Read the field when it closes: the dialog deletes itself afterwards.
    auto title = std::make_shared<QString>();
    connect(dialog, &AppConfirmDialog::outcomeReady, field, [field, title] { *title = field->text().trimmed(); });
    const ConfirmOutcome outcome = co_await dialog->closed();
    if (outcome != ConfirmOutcome(true) || !self || title->isEmpty())
        co_return;
    const std::shared_ptr<QaTopicsController> controller = m_controller;
    const QaTopicActionOutcome renamed = co_await controller->renameTopic(topic.id, *title);
    if (!renamed.ok)
        showPlainSnackBar(messenger, renamed.message);
}

QCoro::Task<void> QaTopicsPanel::deleteTopic(ChatTopic topic)
{
    const QPointer<AppSnackBarHost> messenger = AppSnackBarHost::of(this);
    const QPointer<QaTopicsPanel> self(this);
    AppConfirmDialogOptions options;
    options.title = QStringLiteral("删除对话");
    options.message = QStringLiteral("删除后无法恢复，确定删除该对话吗？");
    options.confirmLabel = QStringLiteral("删除");
    options.isDestructive = true;
    options.confirmKey = QStringLiteral("qa-delete-confirm");
    options.cancelKey = QStringLiteral("qa-delete-cancel");
    QCoro::Task<ConfirmOutcome> asking = AppConfirmDialog::show(this, std::move(options));
    const ConfirmOutcome outcome = co_await asking;
    if (outcome != ConfirmOutcome(true) || !self)
        co_return;
    const std::shared_ptr<QaTopicsController> controller = m_controller;
    const QaTopicActionOutcome removed = co_await controller->deleteTopic(topic.id);
    if (!removed.ok) {
        showPlainSnackBar(messenger, removed.message);
        co_return;
    }
    if (self)
        emit deleted(topic.id);
}

} // namespace cf
