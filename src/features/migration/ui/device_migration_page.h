#pragma once

#include <QPointer>
#include <QWidget>

namespace cf {

class ExportDialog;
class ImportDialog;
class ProviderContainer;
class Router;

// The route "/settings/migration": export the account's local data into a
// password-protected backup file, or restore it from one. The page holds no
// state of its own; its logic is the two dialogs', composed when a card is
// tapped, so the page builds before the core is open.
class DeviceMigrationPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceMigrationPage)

public:
    DeviceMigrationPage(ProviderContainer& container, Router* router, QWidget* parent = nullptr);

private:
    QWidget* buildAppBar();
    QWidget* buildList();
    void goBack();

    ProviderContainer& m_container;
    QPointer<Router> m_router;
};

// Open the dialogs modally over the window of `context`, their controllers
// composed from `container`; the dialogs delete themselves when closed.
ExportDialog* showExportDialog(QWidget* context, ProviderContainer& container);
ImportDialog* showImportDialog(QWidget* context, ProviderContainer& container);

} // namespace cf
