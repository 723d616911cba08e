/*
 * Builds the device migration route: an app bar with a back button and a title, and a scrolling
 * column with an export card, an import card and a footer note. A tap on a card composes that
 * dialog's services from the container only at that moment, and opens the dialog. The page does
 * not keep a pointer to either dialog. The import card's download glyph is drawn here. The back
 * button hands the settings route to popOrGo.
 */
#include "features/migration/ui/device_migration_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/routing/route_paths.h"
#include "features/migration/ui/export_dialog.h"
#include "features/migration/ui/import_dialog.h"
#include "features/migration/ui/migration_card.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "ui/pages/page_navigation.h"
#include "ui/theme/app_design_tokens.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/widgets/app_plain_label.h"
#include "ui/widgets/app_scroll_area.h"

namespace cf {

namespace {

constexpr int kMargin = 24;
// Both card icons use this size, so the drawn download glyph matches the shared upload icon.
constexpr int kGlyphSize = 22;

// An arrow down into a tray; the shared icons have the upload only.
QPixmap downloadGlyph(const QColor& color, qreal devicePixelRatio)
{
    QPixmap pixmap = emptyGlyphPixmap(kGlyphSize, devicePixelRatio);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    const qreal s = kGlyphSize;
    // Every point is a fraction of s, so the glyph scales with kGlyphSize. The stem runs from 15 %
    // to 62 % of the height; with s = 22 that is y 3.3 to 13.64. The head meets it at 63 %, and
    // the tray spans 15 % to 85 % across at 85 % down.
    painter.drawLine(QPointF(s / 2, s * 0.15), QPointF(s / 2, s * 0.62));
    painter.drawPolyline(QPolygonF({QPointF(s * 0.3, s * 0.43), QPointF(s / 2, s * 0.63), QPointF(s * 0.7, s * 0.43)}));
    painter.drawPolyline(QPolygonF({QPointF(s * 0.15, s * 0.65), QPointF(s * 0.15, s * 0.85), QPointF(s * 0.85, s * 0.85),
                                    QPointF(s * 0.85, s * 0.65)}));
    return pixmap;
}

} // namespace

ExportDialog* showExportDialog(QWidget* context, ProviderContainer& container)
{
    // The file dialogs are read from the container's provider, so whatever BackupFileDialogs the
    // container holds serves the new dialog.
    auto* dialog =
        new ExportDialog(composeExportDialogServices(container), container.read(backupFileDialogsProvider), context);
    // open() shows the dialog window-modally and returns at once, so this function does not wait
    // for the user.
    dialog->open();
    return dialog;
}

ImportDialog* showImportDialog(QWidget* context, ProviderContainer& container)
{
    auto* dialog =
        new ImportDialog(composeImportDialogServices(container), container.read(backupFileDialogsProvider), context);
    dialog->open();
    return dialog;
}

DeviceMigrationPage::DeviceMigrationPage(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
{
    setObjectName(QStringLiteral("device-migration-page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    column->addWidget(buildList(), 1);
}

QWidget* DeviceMigrationPage::buildAppBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    // Only the right margin matches the list's 24 pixels. The back button keeps a small 8-pixel
    // inset on the left.
    row->setContentsMargins(8, 8, kMargin, 8);
    QToolButton* back = makeBackButton(QStringLiteral("migration-back"), bar);
    connect(back, &QToolButton::clicked, this, &DeviceMigrationPage::goBack);
    QLabel* title = makePlainLabel(QStringLiteral("设备迁移"), bar, {.font = appFont(AppTextStyle::title)});
    title->setObjectName(QStringLiteral("migration-title"));
    row->addWidget(back);
    row->addWidget(title, 1);
    return bar;
}

QWidget* DeviceMigrationPage::buildList()
{
    const AppDesignTokens& tokens = AppDesignTokens::of();
    QScrollArea* scroll = makeVerticalScrollArea(this);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin);
    column->setSpacing(12);

    auto* exportCard = new MigrationCard(
        appIconPixmap(AppIcon::uploadFile, kGlyphSize, tokens.success, devicePixelRatioF()), tokens.successContainer,
        QStringLiteral("导出备份"),
        QStringLiteral("将全部会议数据与录音打包为加密备份文件（.cfb），\n用于换设备或灾备。密码是备份文件的唯一防线。"),
        [this] { showExportDialog(this, m_container); }, content);
    exportCard->setObjectName(QStringLiteral("migration-export"));
    column->addWidget(exportCard);

    auto* importCard = new MigrationCard(
        downloadGlyph(tokens.warningText, devicePixelRatioF()), tokens.surfaceSubtle, QStringLiteral("从备份恢复"),
        QStringLiteral("在新设备导入备份（需已登录同一账号）。\n导入将覆盖本机当前账号数据，操作前请确认。"),
        [this] { showImportDialog(this, m_container); }, content);
    importCard->setObjectName(QStringLiteral("migration-import"));
    column->addWidget(importCard);

    QLabel* footer = makePlainLabel(QStringLiteral("备份文件包含全部数据的明文（密码加密保护），请妥善保管；\n"
                                                   "密钥与密码不上传云端，丢失密码无法恢复备份。"),
                                    content,
                                    {.font = appFont(AppTextStyle::caption),
                                     .color = tokens.textSecondary,
                                     .alignment = Qt::AlignHCenter,
                                     .wordWrap = true});
    footer->setObjectName(QStringLiteral("migration-footer"));
    // The extra spacing sets the footer further from the cards than the cards are from each other.
    // The final stretch keeps everything at the top when the window is taller than the content.
    column->addSpacing(12);
    column->addWidget(footer);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

void DeviceMigrationPage::goBack()
{
    popOrGo(m_router, QString::fromLatin1(kSettingsRoute));
}

} // namespace cf
