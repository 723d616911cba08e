/*
 * Checks where a save dialog opens: a non-native save dialog is set up through startSaveDialog,
 * driven to accept a path through runFileDialog, and a second dialog is built afterwards. The
 * process's current folder is pointed at a throwaway directory, so a dialog that fell back to it
 * would be caught. The folder of the accepted file must carry over to the next dialog.
 */
#include "ui/widgets/app_file_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "support/run_task.h"

namespace cf {

namespace {

// Builds the dialog as a Qt widget rather than a native one, so directory() can be read and
// selectFile/accept can drive it from code; startSaveDialog gets the suggested file name.
QFileDialog* saveDialog(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("导出"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    startSaveDialog(dialog, QStringLiteral("纪要.md"));
    return dialog;
}

} // namespace

class AppFileDialogTest final : public QObject {
    Q_OBJECT

private slots:
    // A save dialog starts where the user keeps files and then where they
    // saved last, not in the folder the process happened to start in.
    void saveDialogsStartInTheUsersFolderThenInTheLastOne()
    {
        QTemporaryDir working;
        QTemporaryDir chosen;
        QVERIFY(working.isValid() && chosen.isValid());
        const QString before = QDir::currentPath();
        QDir::setCurrent(working.path());
        QWidget window;
        window.show();

        QFileDialog* first = saveDialog(&window);
        const QString firstFolder = first->directory().absolutePath();
        QVERIFY2(firstFolder != QFileInfo(working.path()).absoluteFilePath(), qPrintable(firstFolder));
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Either folder passes, since the documents location may be missing on some systems and
        // home serves instead.
        QVERIFY(firstFolder == QFileInfo(documents).absoluteFilePath() || firstFolder == QDir::homePath());
        const QString target = chosen.filePath(QStringLiteral("纪要.md"));
        // Queued with a zero delay so the selection and accept run inside the event loop that
        // runTask spins while waiting for the dialog's result.
        QTimer::singleShot(0, first, [first, target] {
            first->selectFile(target);
            QMetaObject::invokeMethod(first, "accept");
        });
        const QStringList paths = test::runTask(runFileDialog(first));
        QCOMPARE(paths, QStringList{target});

        QFileDialog* second = saveDialog(&window);
        // The second dialog must open in the folder of the file accepted above, not again in the
        // documents folder.
        QCOMPARE(second->directory().absolutePath(), QFileInfo(chosen.path()).absoluteFilePath());
        second->reject();
        QDir::setCurrent(before);
    }
};

} // namespace cf

QTEST_MAIN(cf::AppFileDialogTest)
#include "app_file_dialog_test.moc"
