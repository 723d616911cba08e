#include "app/startup/toolkit_translations.h"

#include <memory>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace cf {
namespace {

// The toolkit's own texts come in Chinese once the translation is loaded:
// a text field's context menu and the standard buttons of dialogs.
TEST(ToolkitTranslationsTest, ContextMenusAndStandardButtonsAreChinese)
{
    ASSERT_TRUE(installToolkitTranslations(*QCoreApplication::instance()));
    QLineEdit field;
    field.setText(QStringLiteral("会议"));
    field.selectAll();
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts << action->text();
    EXPECT_TRUE(texts.join(QLatin1Char('|')).contains(QStringLiteral("复制"))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(texts.join(QLatin1Char('|')).contains(QStringLiteral("Copy")));

    QDialogButtonBox buttons(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Cancel)->text().contains(QStringLiteral("取消")));
    EXPECT_TRUE(buttons.button(QDialogButtonBox::Open)->text().contains(QStringLiteral("打开")));
}

} // namespace
} // namespace cf
