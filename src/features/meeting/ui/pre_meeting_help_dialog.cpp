/*
 * Builds and opens a help dialog that lists three uses of the pre-meeting information, each as a
 * wrapped paragraph in a framed card, and closes with a single filled button that accepts it. The
 * caller gets the dialog back but does not own it, because it deletes itself once closed.
 */
#include "features/meeting/ui/pre_meeting_help_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/app_dialog_frame.h"
#include "ui/widgets/app_plain_label.h"

namespace cf {

QDialog* showPreMeetingHelpDialog(QWidget* context)
{
    // The parent is the context's top-level window rather than the widget itself, so the dialog
    // sits over the whole window; a null context gives a dialog with no parent.
    auto* dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("pre-meeting-help-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QString title = QStringLiteral("会前准备用途");
    dialog->setWindowTitle(title);
    // The frame also closes the dialog on a click outside the card.
    ElevatedSurface* card = installAppDialogFrame(dialog, {.closesOnOutsideClick = true});
    card->setMaximumWidth(520);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    column->addWidget(makePlainLabel(title, card, {.font = appFont(AppTextStyle::title)}));
    const QString paragraphs[] = {
        QStringLiteral("① 提升语音识别准确性：热词与参会人名提前录入，ASR 命中率更高、错字更少。"),
        QStringLiteral("② 沉淀知识库供跨会议检索：材料切片入库建立向量索引，会后可跨会议 RAG 问答。"),
        QStringLiteral("③ 生成更精准纪要：议程与材料作为大模型背景上下文，纪要更贴合会议主题。"),
    };
    for (const QString& paragraph : paragraphs)
        column->addWidget(makePlainLabel(paragraph, card, {.pixelSize = 14, .wordWrap = true}));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    // This is the only button, and it accepts the dialog; the title reuses the same string as the
    // window title.
    auto* close = new QPushButton(QStringLiteral("知道了"), card);
    close->setObjectName(QStringLiteral("pre-meeting-help-close"));
    setButtonVariant(close, AppButtonVariant::filled);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // open() shows the dialog window-modal and returns at once, so this function never waits for
    // the answer.
    dialog->open();
    return dialog;
}

} // namespace cf
