#pragma once

#include <QCache>
#include <QPersistentModelIndex>
#include <QPixmap>

#include "ui/list/cached_size_delegate.h"

class QTextLayout;

namespace cf {

// Paints the drawer's rows: a gap as a rounded warning tile with its
// message, a segment as its time, speaker and text in one wrapped run with
// the star and, while the pointer is over it in the editable drawer, the
// edit button. A segment whose editor is open shows only its time and
// speaker and leaves room below for the editor widget. Text layouts are
// kept per row and width for the rows painted lately.
class TranscriptDrawerDelegate final : public CachedSizeDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TranscriptDrawerDelegate)

public:
    explicit TranscriptDrawerDelegate(bool editable, QObject* parent = nullptr);
    ~TranscriptDrawerDelegate() override;

    static QRect starRect(const QRect& row);
    static QRect editRect(const QRect& row);
    // The open editor covers its row below this height, which holds the
    // time and the speaker; its buttons take kEditorButtonsHeight under
    // the field.
    static int editorTop();
    static constexpr int kEditorButtonsHeight = 36;
    static constexpr int kEditorPaddingX = 12;

    void setHovered(const QModelIndex& index) { m_hovered = index; }
    QModelIndex hovered() const { return m_hovered; }
    void setReplacing(bool replacing) { m_replacing = replacing; }
    // The height the open editor asks for.
    void setEditorHeight(int height) { m_editorHeight = height; }

    bool isStarShown(const QModelIndex& index) const;
    bool isEditShown(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QSize measure(const QStyleOptionViewItem& option, const QModelIndex& index, int width) const override;

private:
    struct CachedLayout;
    const QTextLayout& layoutFor(const QModelIndex& index, int width) const;
    const QPixmap& icon(int which, qreal devicePixelRatio) const;
    void paintGap(QPainter* painter, const QRect& rect, const QModelIndex& index) const;

    bool m_editable;
    bool m_replacing = false;
    int m_editorHeight = 0;
    QPersistentModelIndex m_hovered;
    mutable QPixmap m_icons[4];
    mutable qreal m_iconRatio = 0;
    mutable QCache<quint64, CachedLayout> m_layouts;
};

} // namespace cf
