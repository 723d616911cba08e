/*
 * Shows the materials of a pre-meeting form as a FormCard. With no materials the body is a
 * clickable drop zone; otherwise each material gets a row with a remove button, followed by a
 * footer hint. render() rebuilds the body from m_materials, m_converting, m_dragging and
 * refusesInput() after every state change. Files come in through the pick button, a click on the
 * drop zone or a drop. Each path sets the converting state and spawns a coroutine that converts
 * the files through callbacks.convert, then reports through onAdd, snack bars and
 * onMaterialsAdded. The card may be destroyed while a coroutine waits, so a QPointer to it is
 * checked after every await and after callbacks that can remove it.
 */
#include "features/preparation/ui/pre_meeting_material_card.h"

#include <exception>
#include <memory>
#include <utility>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/errors/cf_exception.h"
#include "core/logging/cf_log.h"
#include "core/providers/core_providers.h"
#include "features/preparation/logic/material_service.h"
#include "features/preparation/ui/material_file_picker.h"
#include "platform/async/spawn.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_svg_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_button_busy_ring.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_snack_bar.h"
#include "ui/widgets/elided_label.h"

namespace cf {

namespace {

const QString kTag = QStringLiteral("material_card");
const QString kPickLabel = QStringLiteral("选择文件");

QString colorText(const QColor& color)
{
    // HexArgb gives "#AARRGGBB", so colour alpha survives in the style sheets.
    return color.name(QColor::HexArgb);
}


} // namespace

PreMeetingMaterialCard::PreMeetingMaterialCard(MaterialFilePicker picker, QString keyPrefix, bool acceptDrops,
                                               MaterialCardCallbacks callbacks, QWidget* parent)
    : FormCard(QStringLiteral("会议材料"), parent)
    , m_picker(std::move(picker))
    , m_keyPrefix(std::move(keyPrefix))
    , m_callbacks(std::move(callbacks))
    , m_pick(new QPushButton(kPickLabel, this))
    , m_content(new QWidget(this))
{
    // Object names start with the key prefix, so two cards in one window get distinct names.
    m_pick->setObjectName(m_keyPrefix + QStringLiteral("-pick"));
    setButtonVariant(m_pick, AppButtonVariant::outlined);
    m_pick->setIcon(QIcon(appIconPixmap(AppIcon::folderOpenOutline, 16, AppColorScheme::of().primary,
                                        devicePixelRatioF())));
    m_pick->setCursor(Qt::PointingHandCursor);
    // The busy ring is attached to the pick button and driven by setButtonBusy in render().
    m_ring = addButtonBusyRing(m_pick);
    connect(m_pick, &QPushButton::clicked, this, &PreMeetingMaterialCard::pickMaterial);
    setTrailing(m_pick);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    body()->addWidget(m_content);
    setAcceptDrops(acceptDrops);
    // The first render builds the drop zone, since m_materials starts empty.
    render();
}

PreMeetingMaterialCard::~PreMeetingMaterialCard() = default;

void PreMeetingMaterialCard::setMaterials(const QList<PreMeetingMaterialInput>& materials)
{
    // No equality check: every call rebuilds the body.
    m_materials = materials;
    render();
}

void PreMeetingMaterialCard::setRefused(bool refused)
{
    if (m_refused == refused)
        return;
    m_refused = refused;
    render();
}

void PreMeetingMaterialCard::setConverting(bool converting)
{
    // Always notifies, even when the value did not change, so the owner hears every start and end
    // of a conversion.
    m_converting = converting;
    render();
    if (m_callbacks.onConvertingChanged)
        m_callbacks.onConvertingChanged(converting);
}

void PreMeetingMaterialCard::setDragging(bool dragging)
{
    if (m_dragging == dragging)
        return;
    m_dragging = dragging;
    render();
}

void PreMeetingMaterialCard::render()
{
    // The border highlight follows dragging only, whatever the material count.
    setHighlighted(m_dragging);
    m_pick->setEnabled(!refusesInput());
    setButtonBusy(m_pick, m_ring, m_converting, kPickLabel);

    // Old direct children are hidden at once and lose their object names, so a lookup by name
    // cannot find them before deleteLater destroys them on a later event-loop pass. Deferring the
    // deletion also spares a widget whose own signal led to this render.
    const QList<QWidget*> old = m_content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* widget : old) {
        widget->hide();
        widget->setObjectName(QString());
        widget->deleteLater();
    }
    // Cleared first so the event filter never matches a zone that is about to be deleted. It is
    // set again only when a new zone is built.
    m_dropZone = nullptr;
    auto* layout = static_cast<QVBoxLayout*>(m_content->layout());
    const AppDesignTokens& tokens = AppDesignTokens::of();
    const AppColorScheme& scheme = AppColorScheme::of();

    if (m_materials.isEmpty()) {
        auto* zone = new QWidget(m_content);
        zone->setObjectName(m_keyPrefix + QStringLiteral("-dropzone"));
        zone->setAttribute(Qt::WA_StyledBackground);
        // The arrow cursor signals that clicks are refused while input is refused.
        zone->setCursor(refusesInput() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // The selector names the zone's own object name, so background and border do not cascade
        // to the labels inside.
        zone->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px %3 %4; border-radius: 10px; }")
                                .arg(zone->objectName(),
                                     colorText(m_dragging ? scheme.primaryContainer : tokens.surfaceSubtle),
                                     m_dragging ? QStringLiteral("solid") : QStringLiteral("dashed"),
                                     colorText(m_dragging ? scheme.primary : scheme.outline)));
        auto* column = new QVBoxLayout(zone);
        column->setContentsMargins(16, 20, 16, 20);
        column->setSpacing(6);
        auto* icon = new QLabel(zone);
        icon->setPixmap(appIconPixmap(AppIcon::uploadFile, 28, m_dragging ? scheme.primary : tokens.textSecondary,
                                      devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        column->addWidget(makePlainLabel(QStringLiteral("点击选择或拖拽文件到此处"), zone,
                                         {.pixelSize = 14, .alignment = Qt::AlignCenter}));
        column->addWidget(makePlainLabel(QStringLiteral("支持 Word / PDF / 图片等格式，AI 自动解析为会议背景"), zone,
                                         {.pixelSize = 12, .color = tokens.textSecondary,
                                          .alignment = Qt::AlignCenter, .wordWrap = true}));
        // Transparent labels let releases reach the zone itself, where the card's event filter
        // catches them.
        for (QLabel* label : zone->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        zone->installEventFilter(this);
        m_dropZone = zone;
        layout->addWidget(zone);
        return;
    }

    // Worked out once per render. Each remove button's enabled state and tooltip follow it until
    // the next render.
    const bool removable = !refusesInput();
    for (int index = 0; index < m_materials.size(); ++index) {
        // For example, prefix "pre" and index 2 give "pre-2", with children "pre-2-name" and
        // "pre-2-remove".
        const QString key = m_keyPrefix + QLatin1Char('-') + QString::number(index);
        auto* row = new QWidget(m_content);
        row->setObjectName(key);
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(QStringLiteral("#%1 { border-bottom: 1px solid %2; }").arg(key, colorText(scheme.outlineVariant)));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 8, 4, 8);
        line->setSpacing(8);
        auto* icon = new QLabel(row);
        icon->setPixmap(appIconPixmap(AppIcon::documentOutline, 18, tokens.success, devicePixelRatioF()));
        line->addWidget(icon);
        auto* name = new ElidedLabel(m_materials.at(index).fileName, row);
        name->setMinimumWidth(40);
        // An ignored horizontal size hint lets a long name be elided instead of widening the card.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setObjectName(key + QStringLiteral("-name"));
        QFont font = name->font();
        font.setPixelSize(14);
        name->setFont(font);
        line->addWidget(name, 1);
        auto* remove = new QToolButton(row);
        remove->setObjectName(key + QStringLiteral("-remove"));
        remove->setAutoRaise(true);
        remove->setIcon(appSvgIconSet(AppSvgIcon::close, 16, tokens.textSecondary, devicePixelRatioF()));
        remove->setToolTip(removable ? QStringLiteral("删除材料") : QStringLiteral("转换中，完成后可删除"));
        remove->setEnabled(removable);
        // The index is captured at render time; every change of m_materials rebuilds the rows, so
        // it stays current. refusesInput() is asked again at click time.
        connect(remove, &QToolButton::clicked, this, [this, index] {
            if (!refusesInput() && m_callbacks.onRemove)
                m_callbacks.onRemove(index);
        });
        line->addWidget(remove);
        layout->addWidget(row);
    }
    // Footer hint below the rows, shown only when at least one material is listed.
    auto* more = new QLabel(m_content);
    more->setText(QStringLiteral("+ 可继续拖拽文件到此区域添加"));
    more->setTextFormat(Qt::PlainText);
    more->setAlignment(Qt::AlignCenter);
    more->setContentsMargins(0, 8, 0, 0);
    setWindowTextColor(more, tokens.textSecondary);
    layout->addWidget(more);
}

bool PreMeetingMaterialCard::eventFilter(QObject* watched, QEvent* event)
{
    // Every release on the zone is swallowed. Only a left-button release inside the zone opens the
    // picker, so dragging off before release cancels the click.
    if (watched == m_dropZone && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_dropZone->rect().contains(mouse->position().toPoint()))
            pickMaterial();
        return true;
    }
    return FormCard::eventFilter(watched, event);
}

void PreMeetingMaterialCard::pickMaterial()
{
    // The drop zone can still be clicked while the button is disabled, so the guard is repeated
    // here.
    if (refusesInput())
        return;
    // Converting is set before the dialog opens, so the button shows busy and a second pick is
    // refused while the user chooses.
    setConverting(true);
    spawn(runPick());
}

QCoro::Task<void> PreMeetingMaterialCard::runPick()
{
    // Guards every use of `this` after the dialog's await.
    const QPointer<PreMeetingMaterialCard> self(this);
    // A copy: the card may go while the dialog is open.
    const MaterialFilePicker picker = m_picker;
    QStringList paths;
    try {
        QCoro::Task<QStringList> picking = picker(this);
        paths = co_await picking;
    } catch (const std::exception& error) {
        // If the card is gone there is no state to reset and no place for a snack bar.
        if (!self)
            co_return;
        setConverting(false);
        cfWarn(kTag, QStringLiteral("material picker failed"), QString::fromUtf8(error.what()));
        AppSnackBar::error(this, QStringLiteral("材料选择失败，请重试"));
        co_return;
    }
    if (!self)
        co_return;
    // A cancelled dialog gives no paths; only the busy state is undone.
    if (paths.isEmpty()) {
        setConverting(false);
        co_return;
    }
    // From here convertMaterials clears the converting state itself.
    QCoro::Task<void> converting = convertMaterials(paths);
    co_await converting;
}

void PreMeetingMaterialCard::dropUrls(const QList<QUrl>& urls)
{
    // A drop ends the drag, so the highlight goes even if the drop is then refused.
    setDragging(false);
    if (refusesInput())
        return;
    QStringList paths;
    for (const QUrl& url : urls) {
        // Remote URLs, directories and paths that no longer exist are skipped.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isFile())
            paths.append(path);
    }
    // With nothing usable, converting is never set, so there is nothing to undo.
    if (paths.isEmpty())
        return;
    setConverting(true);
    spawn(convertMaterials(paths));
}

QCoro::Task<void> PreMeetingMaterialCard::convertMaterials(QStringList paths)
{
    const QPointer<PreMeetingMaterialCard> self(this);
    // Lets the service stop between files once the card has been destroyed.
    const std::function<bool()> wanted = [self] { return !self.isNull(); };
    QCoro::Task<MaterialBatch> converting = m_callbacks.convert(std::move(paths), wanted);
    const MaterialBatch batch = co_await converting;
    if (!self)
        co_return;
    // Each material goes to onAdd in conversion order.
    for (const PreMeetingMaterialInput& material : batch.added) {
        if (m_callbacks.onAdd)
            m_callbacks.onAdd(material);
        // What onAdd ran may have removed the card.
        if (!self)
            co_return;
    }
    // One error snack bar per failed file, shown before the busy state ends.
    for (const MaterialFailure& failure : batch.failures)
        AppSnackBar::error(this, failure.message);
    setConverting(false);
    // If every file failed there is no summary; the error snack bars already said it.
    if (batch.added.isEmpty())
        co_return;
    // The counts are the added and failed files. The callback may remove the card, hence the check
    // that follows.
    if (m_callbacks.onMaterialsAdded)
        m_callbacks.onMaterialsAdded(int(batch.added.size()), int(batch.failures.size()));
    if (!self)
        co_return;
    // Green only when every file converted; a partial success gets the neutral snack bar with the
    // failure count.
    if (batch.failures.isEmpty())
        AppSnackBar::success(this, batch.summary());
    else
        AppSnackBar::show(this, batch.summary());
}

void PreMeetingMaterialCard::dragEnterEvent(QDragEnterEvent* event)
{
    // Drags carrying no URLs are refused outright.
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // URL drags are accepted even while input is refused, but only highlight when files can be
    // taken; dropUrls then discards them.
    event->acceptProposedAction();
    if (!refusesInput())
        setDragging(true);
}

void PreMeetingMaterialCard::dragMoveEvent(QDragMoveEvent* event)
{
    // Gives the same verdict as dragEnterEvent on every move, so the drop stays allowed across the
    // card.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PreMeetingMaterialCard::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Leaving clears the highlight before the base class handles the event.
    setDragging(false);
    FormCard::dragLeaveEvent(event);
}

void PreMeetingMaterialCard::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // The drop is accepted before dropUrls decides whether anything will be converted.
    event->acceptProposedAction();
    dropUrls(urls);
}

} // namespace cf
