#pragma once

#include <QPointer>
#include <QWidget>

namespace cf {

class ExportDialog;
class ImportDialog;
class ProviderContainer;
class Router;

// The route "/settings/migration": export the account's local data into a
// password-protected backup file, or restore it from one.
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

// Open the dialogs modally over the window of `context`; the dialogs delete
// themselves when closed.
ExportDialog* showExportDialog(QWidget* context, ProviderContainer& container);
ImportDialog* showImportDialog(QWidget* context, ProviderContainer& container);

} // namespace cf
