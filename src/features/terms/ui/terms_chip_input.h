#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace cf {

class TermsFlowLayout;

// The editor of a work-term list: a text field whose text is split into
// terms and checked against the term rules, the terms as removable chips
// below it, a counter and the last refusal. The owning screen keeps and
// stores the list; the editor reports every change the user makes through
// `onChanged` and takes the owner's list again through setTerms().
class TermsChipInput final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TermsChipInput)

public:
    // `inputKey` becomes the text field's object name.
    TermsChipInput(QList<QString> terms, std::function<void(const QList<QString>&)> onChanged,
                   const QString& inputKey, QWidget* parent = nullptr);

    // The owner's list changed. It replaces the chips only while they still
    // equal the owner's previous list and the new list differs from it, so
    // edits the owner has not caught up with are not thrown away.
    void setTerms(const QList<QString>& terms);

    const QList<QString>& chips() const { return m_chips; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLayout(const QString& inputKey);
    void onTextEdited(const QString& text);
    void onReturnPressed();
    void commit();
    void removeAt(int index);
    void setErrorText(std::optional<QString> text);
    void reportChange();

    void rebuildChips();
    QWidget* buildChip(const QString& term, int index);
    void updateChipsHeight(bool animate);
    void updateCounter();

    QList<QString> m_terms;
    QList<QString> m_chips;
    std::function<void(const QList<QString>&)> m_onChanged;
    std::optional<QString> m_errorText;

    QLineEdit* m_field = nullptr;
    QPushButton* m_addButton = nullptr;
    QScrollArea* m_chipsArea = nullptr;
    QWidget* m_chipsHolder = nullptr;
    TermsFlowLayout* m_chipsLayout = nullptr;
    QVariantAnimation* m_heightAnimation = nullptr;
    QLabel* m_counter = nullptr;
    QLabel* m_error = nullptr;
};

} // namespace cf
