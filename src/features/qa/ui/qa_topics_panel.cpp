/*
 * Shows the topics panel: a create button, a search box and a scrolling list of row widgets that
 * mirror QaTopicListModel. The controller holds the topics and the query and produces grouped
 * state. sync pushes that state and the active id into the model, whose insert, remove, change and
 * reset signals turn into widget edits. m_rowWidgets stays index-aligned with the model rows. Each
 * row's menu opens rename or delete, both coroutines. They capture the snack bar host and a
 * QPointer to the panel before awaiting, because the panel can be destroyed while a dialog is
 * open.
 */
#include "features/qa/ui/qa_topics_panel.h"

#include <QHBoxLayout>
#include <QSpacerItem>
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
#include "features/qa/logic/qa_topic_list_model.h"
#include "platform/async/spawn.h"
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

// One topic of the list: its title and preview, highlighted while it is the
// one on screen, with the menu of its actions. Updated in place when the
// list changes, so the row a click came from stays.
class TopicRow final : public QWidget {
public:
    // onClick is kept on the row, and onMenu moves into the menu button's handler. That handler
    // reads m_topic when clicked, so it always acts on the topic set by the latest setRow.
    TopicRow(std::function<void(const ChatTopic&)> onClick, std::function<void(const ChatTopic&, QWidget*)> onMenu,
             QWidget* parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 6, 4, 6);
        layout->setSpacing(4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = makePlainLabel(QString(), this, {.pixelSize = 13});
        m_title->setObjectName(QStringLiteral("qa-topic-title"));
        m_title->setMinimumWidth(0);
        // With an Ignored policy a long title cannot widen the row past the panel.
        m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(m_title);
        m_preview = makePlainLabel(QString(), this, {.pixelSize = 12, .color = AppDesignTokens::of().textSecondary});
        m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(m_preview);
        layout->addLayout(texts, 1);

        m_menu = new QToolButton(this);
        m_menu->setToolTip(QStringLiteral("会话操作"));
        m_menu->setAutoRaise(true);
        m_menu->setIcon(appSvgIconSet(AppSvgIcon::moreVert, 16, AppDesignTokens::of().textSecondary));
        connect(m_menu, &QToolButton::clicked, this,
                [this, onMenu = std::move(onMenu)] { onMenu(m_topic, m_menu); });
        layout->addWidget(m_menu, 0, Qt::AlignVCenter);
    }

    // Called both when the row is built and when its model row changes. It rewrites every field,
    // so the same widget can show a changed topic.
    void setRow(const QaTopicRow& row)
    {
        m_topic = row.topic;
        m_selected = row.selected;
        setObjectName(QStringLiteral("qa-topic-item-") + m_topic.id);
        m_menu->setObjectName(QStringLiteral("qa-topic-menu-") + m_topic.id);
        QFont font = m_title->font();
        font.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
        m_title->setFont(font);
        // Cut to one line with an ellipsis once the row has its width.
        m_title->setText(m_title->fontMetrics().elidedText(m_topic.title, Qt::ElideRight, QaTopicsPanel::kWidth - 80));
        m_title->setToolTip(plainToolTipText(m_topic.title));
        // Newlines become spaces so a multi-line preview still elides to one line; an empty
        // preview hides the label.
        const QString oneLine = QString(m_topic.preview).replace(u'\n', u' ');
        m_preview->setText(m_preview->fontMetrics().elidedText(oneLine, Qt::ElideRight, QaTopicsPanel::kWidth - 80));
        m_preview->setVisible(!m_topic.preview.isEmpty());
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Only the selected row paints a rounded background; the others leave the panel showing
        // through.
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
        // The click fires on release and only when the pointer is still inside the row, so
        // dragging off the row cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick(m_topic);
    }

private:
    std::function<void(const ChatTopic&)> m_onClick;
    ChatTopic m_topic{};
    bool m_selected = false;
    QLabel* m_title = nullptr;
    QLabel* m_preview = nullptr;
    QToolButton* m_menu = nullptr;
};

void showPlainSnackBar(const QPointer<AppSnackBarHost>& messenger, const QString& message)
{
    AppSnackBar::showOn(messenger, message, AppSnackBarType::info);
}

} // namespace

QaTopicsPanel::QaTopicsPanel(std::shared_ptr<QaTopicsController> controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(std::move(controller))
{
    setObjectName(QStringLiteral("qa-topics-panel"));
    setAttribute(Qt::WA_StyledBackground);
    // A plain QWidget draws a stylesheet border only with WA_StyledBackground set above.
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
    // Each keystroke sets the query; the controller's stateChanged then runs sync, which refilters
    // the rows.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_controller->setQuery(text); });
    connect(m_controller.get(), &QaTopicsController::stateChanged, this, &QaTopicsPanel::sync);
    layout->addWidget(m_search);

    // The rows follow the list model: rows that stay keep their widgets, so
    // the list does not jump when it is loaded again.
    m_model = new QaTopicListModel(this);
    connect(m_model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { insertRowWidgets(first, last); });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { removeRowWidgets(first, last); });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { updateRowWidgets(from.row(), to.row()); });
    // A reset removes every widget, then builds one for each model row. For an empty side the
    // range is (0, -1), and the loop does nothing.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        removeRowWidgets(0, static_cast<int>(m_rowWidgets.size()) - 1);
        insertRowWidgets(0, m_model->rowCount() - 1);
    });

    QScrollArea* scroll = makeVerticalScrollArea(this);
    auto* content = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(content);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    // Rows go between the spacer above, which centres the empty text, and
    // the empty text with the stretch below.
    m_topSpacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_listLayout->addSpacerItem(m_topSpacer);
    m_empty = makePlainLabel(QString(), content,
                             {.pixelSize = 13, .color = secondary, .alignment = Qt::AlignCenter});
    m_empty->setObjectName(QStringLiteral("qa-topics-empty"));
    m_listLayout->addWidget(m_empty);
    m_listLayout->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    // Fills the list from the controller's initial state.
    sync();
}

QaTopicsPanel::~QaTopicsPanel() = default;

QString QaTopicsPanel::query() const
{
    return m_controller->state().query;
}

void QaTopicsPanel::setTopics(const QList<ChatTopic>& topics)
{
    // An equal list returns early, so rows are not refreshed when render passes the same topics
    // again.
    if (topics == m_controller->topics())
        return;
    m_controller->setTopics(topics);
    sync();
}

void QaTopicsPanel::setActiveTopicId(const std::optional<QString>& id)
{
    // An unchanged id skips the resync; a new one moves the highlight through the model.
    if (id == m_activeTopicId)
        return;
    m_activeTopicId = id;
    sync();
}

void QaTopicsPanel::setSending(bool sending)
{
    // The flag is only read when a row's menu opens, to decide whether delete is enabled.
    m_sending = sending;
}

void QaTopicsPanel::sync()
{
    const QaTopicsPanelState& state = m_controller->state();
    // setGroups makes the model emit its row signals, and the handlers connected in the
    // constructor edit the widgets to match.
    m_model->setGroups(state.groups, m_activeTopicId);
    const bool empty = state.groups.isEmpty();
    m_empty->setText(state.emptyText);
    m_empty->setVisible(empty);
    // The top spacer expands only when there are no groups, centring the empty text against the
    // stretch below. Otherwise it is fixed, so rows start at the top.
    m_topSpacer->changeSize(0, 0, QSizePolicy::Minimum, empty ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    // The layout does not notice changeSize on its own, so it is invalidated to apply it.
    m_listLayout->invalidate();
}

QWidget* QaTopicsPanel::buildRowWidget(const QaTopicRow& row)
{
    if (row.isGroup) {
        // The header is made without a parent; inserting it into the layout reparents it into the
        // list content.
        QLabel* header = makePlainLabel(row.label, nullptr, {.pixelSize = 12, .color = AppDesignTokens::of().textSecondary});
        header->setObjectName(QStringLiteral("qa-topic-group"));
        header->setContentsMargins(8, 8, 8, 2);
        return header;
    }
    // The callbacks capture this; the rows are children of the panel's list content, so they are
    // destroyed with the panel.
    auto* widget = new TopicRow([this](const ChatTopic& topic) { emit selectRequested(topic.id); },
                                [this](const ChatTopic& topic, QWidget* anchor) { openMenu(topic, anchor); }, nullptr);
    widget->setRow(row);
    return widget;
}

void QaTopicsPanel::insertRowWidgets(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        QWidget* widget = buildRowWidget(m_model->at(i));
        // After the spacer at the top.
        m_listLayout->insertWidget(i + 1, widget);
        m_rowWidgets.insert(i, widget);
    }
}

void QaTopicsPanel::removeRowWidgets(int first, int last)
{
    // Removal runs from last to first, so taking an entry never shifts the index of one still to
    // be removed; deleting the widget also drops it from the layout.
    for (int i = last; i >= first; --i)
        delete m_rowWidgets.takeAt(i);
}

void QaTopicsPanel::updateRowWidgets(int first, int last)
{
    for (int i = first; i <= last; ++i) {
        // A group's row changes only with its label, which is its key.
        if (auto* row = dynamic_cast<TopicRow*>(m_rowWidgets.at(i)))
            row->setRow(m_model->at(i));
    }
}

// The menu deletes itself when closed and opens below its anchor button. The actions capture the
// topic by value, so they act on the topic as it was when the menu opened.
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
    // Delete is enabled by canDeleteTopic, given the active id and the sending flag from the page.
    remove->setEnabled(canDeleteTopic(topic.id, m_activeTopicId, m_sending));
    connect(rename, &QAction::triggered, this, [this, topic] { spawn(renameTopic(topic)); });
    connect(remove, &QAction::triggered, this, [this, topic] { spawn(deleteTopic(topic)); });
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

QCoro::Task<void> QaTopicsPanel::renameTopic(ChatTopic topic)
{
    // The snack bar host and the panel's QPointer are taken before any await, because the panel
    // can be deleted while the dialog is open.
    const QPointer<AppSnackBarHost> messenger = AppSnackBarHost::of(this);
    const QPointer<QaTopicsPanel> self(this);

    // The editor is built without a parent and handed to the dialog as options.extra.
    auto* editor = new QWidget;
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(4);
    editorLayout->addWidget(makePlainLabel(QStringLiteral("对话标题"), editor, {.pixelSize = 12}));
    auto* field = new QLineEdit(topic.title, editor);
    field->setObjectName(QStringLiteral("qa-rename-field"));
    setFormControlStyle(field);
    // The formatter keeps the title within kQaTopicTitleMaxRunes.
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
    // Keeps the counter and the save button in step with the field; the direct call shows the
    // state for the initial title.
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
    // Cancelling, a panel destroyed during the dialog, or a title that is empty once trimmed all
    // end here without a rename.
    if (outcome != ConfirmOutcome(true) || !self || title->isEmpty())
        co_return;
    // A local copy of the controller keeps it alive across the await even if the panel is deleted
    // meanwhile; failures go to the host captured earlier.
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
    // The dialog task is created here and awaited on the next line; the outcome decides whether
    // the delete goes ahead.
    QCoro::Task<ConfirmOutcome> asking = AppConfirmDialog::show(this, std::move(options));
    const ConfirmOutcome outcome = co_await asking;
    if (outcome != ConfirmOutcome(true) || !self)
        co_return;
    const std::shared_ptr<QaTopicsController> controller = m_controller;
    const QaTopicActionOutcome removed = co_await controller->deleteTopic(topic.id);
    // A failed delete shows its message and does not emit deleted.
    if (!removed.ok) {
        showPlainSnackBar(messenger, removed.message);
        co_return;
    }
    // The deleted signal fires only after a successful delete and only if the panel still exists;
    // QaPage forwards it to its controller's topicDeleted.
    if (self)
        emit deleted(topic.id);
}

} // namespace cf
