#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

#include "ui/theme/app_icons.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QHBoxLayout;

namespace cf {

// Pieces the two backup dialogs share. Texts are always plain text.
QLabel* backupPlainLabel(const QString& text, QWidget* parent);
QLabel* backupSecondaryLabel(const QString& text, QWidget* parent);
QLabel* backupErrorLabel(QWidget* parent);
QLabel* backupIconLabel(AppIcon icon, const QColor& color, int size, QWidget* parent);
// The error container at 30 % opacity, rounded, with a warning icon.
QWidget* backupWarningBox(const QString& text, QWidget* parent);
QPushButton* backupDialogButton(const QString& label, const QString& key, QWidget* parent);

// A password field whose text hides behind "•"; the eye button at its end
// asks the dialog to flip that for all of its fields.
class BackupPasswordField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupPasswordField)

public:
    BackupPasswordField(const QString& label, const QString& key, QWidget* parent = nullptr);

    QLineEdit* edit() const { return m_edit; }
    QString text() const;
    void setObscured(bool obscured);

signals:
    void toggleRequested();
    void textEdited();

private:
    QLineEdit* m_edit;
    QAction* m_eye;
};

// The running step's bar: determinate once the fraction is above 0, else
// spinning.
void showBackupProgress(QProgressBar* bar, double fraction);

// The running step's content: the bar ("<key>-progress"), the progress text
// below it ("<key>-progress-text") and a hint on what not to do meanwhile.
struct BackupProgressWidgets {
    QProgressBar* bar;
    QLabel* text;
};
BackupProgressWidgets addBackupProgress(QVBoxLayout* column, QWidget* page, const QString& key, const QString& hint);

// The alert frame both dialogs use: a title, a content column of fixed
// width whose page follows the step, and a row of buttons. While busy it
// cannot be left.
class BackupDialogFrame : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupDialogFrame)

public:
    static constexpr int kContentWidth = 420;

    void reject() override;

protected:
    explicit BackupDialogFrame(QWidget* parent);

    // Adds a page for a step; shown with showPage.
    QVBoxLayout* addPage(QWidget** page);
    void showPage(QWidget* page, const QString& title);
    QHBoxLayout* buttonRow() const { return m_buttons; }
    // While true, Escape and the window's close do nothing.
    void setBusy(bool busy) { m_busy = busy; }

private:
    QLabel* m_title;
    QStackedWidget* m_pages;
    QHBoxLayout* m_buttons;
    bool m_busy = false;
};

} // namespace cf
