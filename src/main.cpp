// Start-up: error hooks first, then the native core, then the window, then
// the user interface inside the guarded zone.

#include <cstdio>
#include <exception>

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "app/startup/error_hooks.h"
#include "app/theme/app_theme.h"
#include "app/widgets/app_text_editing_shortcuts.h"
#include "app/startup/window_geometry.h"
#include "app/window/frameless_window.h"
#include "native/bridge/core_entrypoint.h"

namespace {

QWidget* startingPlaceholder()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("startup-placeholder"));
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("Confera"), page);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

int run(int& argc, char** argv)
{
    cf::ConferaApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Confera"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.3"));
    QApplication::setQuitOnLastWindowClosed(false);
    cf::installPlatformErrorHook();

    // Without the core there is nothing to show: the failure is logged as a
    // platform error and no window is built.
    try {
        cf::CoreEntrypoint::instance().init();
    } catch (...) {
        cf::logUncaught(cf::CrashSource::platformError, std::current_exception());
        const cf::DescribedError error = cf::describeException(std::current_exception());
        std::fprintf(stderr, "Confera cannot start: %s\n", error.text.toLocal8Bit().constData());
        return 1;
    }

    cf::AppTheme::apply(app, cf::AppTheme::buildTheme());
    new cf::AppTextEditingShortcuts(&app);
    cf::FramelessWindow window;
    window.setMinimumSize(cf::kMinimumWindowSize.toSize());
    const QScreen* screen = QGuiApplication::primaryScreen();
    window.resize(cf::clampedDefaultWindowSize(screen, screen ? std::optional<qreal>(screen->devicePixelRatio())
                                                                : std::nullopt)
                      .toSize());

    cf::installZoneErrorHook();
    window.setContent(startingPlaceholder());
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (...) {
        cf::logUncaught(cf::CrashSource::platformError, std::current_exception());
        return 1;
    }
}
