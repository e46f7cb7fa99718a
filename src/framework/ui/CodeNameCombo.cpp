/*
 * Fills a fixed drop-down with code and name pairs and paints both itself. setItems stores the
 * code as item text and the name as its Qt::UserRole data, and measures the extra width that both
 * size hints add. The popup's delegate and the closed field's paintEvent share drawCodeName, so
 * the two look alike.
 */
#include "framework/ui/CodeNameCombo.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace framework {

namespace {

constexpr int kDivider = 30;   // the purple line; the name starts two pixels after it

void drawCodeName(QPainter& p, const QRect& r, const QString& code, const QString& name, bool selected,
                  const QPalette& palette)
{
    // The popup's items share one painter, so the pen set here must not carry over to the next
    // item.
    p.save();
    p.fillRect(r, selected ? QColor(0, 0, 128) : QColor(244, 244, 240));
    p.setPen(selected ? QColor(Qt::white) : palette.color(QPalette::Text));
    p.drawText(r.adjusted(1, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, code);
    if (!name.isEmpty()) {
        p.setPen(QColor(128, 0, 128));
        p.drawLine(r.left() + kDivider, r.top(), r.left() + kDivider, r.bottom());
        p.setPen(selected ? QColor(Qt::white) : palette.color(QPalette::Text));
        p.drawText(r.adjusted(kDivider + 2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
    }
    p.restore();
}

class CodeNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        drawCodeName(*p, option.rect, index.data(Qt::DisplayRole).toString(), index.data(Qt::UserRole).toString(),
                     option.state & QStyle::State_Selected, option.palette);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QFontMetrics fm(option.font);
        const int name = fm.horizontalAdvance(index.data(Qt::UserRole).toString());
        return { kDivider + 2 + name + 8, fm.height() + 4 };
    }
};

} // namespace

CodeNameCombo::CodeNameCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setItemDelegate(new CodeNameDelegate(this));
}

void CodeNameCombo::setItems(const QStringList& codes, const QStringList& names)
{
    // Taken before clear() empties it, so that the selection can be restored by code rather than
    // by position.
    const QString current = currentText();
    clear();
    int widest = 0, widestCode = 0;
    for (int i = 0; i < codes.size(); ++i) {
        // value() yields an empty string past the end of names, so a shorter list is allowed.
        const QString name = names.value(i);
        addItem(codes.at(i), name);
        widest = qMax(widest, fontMetrics().horizontalAdvance(name));
        widestCode = qMax(widestCode, fontMetrics().horizontalAdvance(codes.at(i)));
    }
    view()->setMinimumWidth(kDivider + 2 + widest + 24);
    // The base hint already covers the widest code, so that width is taken off. With a widest name
    // of 60 and code of 20, 30 + 2 + 60 + 4 - 20 gives 76 extra pixels.
    m_nameRoom = widest > 0 ? qMax(0, kDivider + 2 + widest + 4 - widestCode) : 0;
    updateGeometry();
    // A code no longer listed gives -1, which leaves nothing selected instead of the first item.
    setCurrentIndex(findText(current));
}

QSize CodeNameCombo::sizeHint() const
{
    QSize s = QComboBox::sizeHint();
    s.rwidth() += m_nameRoom;
    return s;
}

QSize CodeNameCombo::minimumSizeHint() const
{
    QSize s = QComboBox::minimumSizeHint();
    s.rwidth() += m_nameRoom;
    return s;
}

QString CodeNameCombo::nameOf(int index) const
{
    return itemData(index, Qt::UserRole).toString();
}

void CodeNameCombo::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // With no current item the field stays blank.
    if (currentIndex() >= 0)
        drawCodeName(p, field, currentText(), nameOf(currentIndex()), false, palette());
}

} // namespace framework
