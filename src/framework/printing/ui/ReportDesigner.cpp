/*
 * A graphical editor for the first page of a report design. buildScene turns each band into a
 * caption, a background area and one DesignItem per object; dragging, resizing and the property
 * panel then change only those items. The model's object lists catch up in syncToModel, which save
 * runs before handing the session to saveDesign. m_bandTops links the two sides: it holds each
 * band's top in scene coordinates, under the band's index in the page. Selection drives the panel,
 * and m_loading keeps that filling from being taken for user edits.
 */
#include "framework/printing/ui/ReportDesigner.h"

#include "core/DataModule.h"
#include "framework/printing/ReportRender.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace printing::ui {

// One report object on the design surface; the bottom right corner resizes it.
class DesignItem : public QGraphicsRectItem {
public:
    // Keeps its own copy of the report object. The minimum sizes leave something to grab: a line
    // of height 0 gets a rectangle 4 high. The rectangle and the item's position, not the copy's
    // coordinates, hold the current geometry until syncToModel reads them.
    DesignItem(const ReportObject& o, int band) : object(o), band(band)
    {
        setFlags(ItemIsMovable | ItemIsSelectable);
        setRect(0, 0, std::max(o.width, 4.0), std::max(o.height, o.type == ObjectType::Line ? 4.0 : 8.0));
    }
    ReportObject object;
    int band;

protected:
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF r = rect();
        if (object.type == ObjectType::Line) {
            p->setPen(QPen(Qt::black, object.frame.width));
            p->drawLine(QPointF(0, 0), QPointF(r.width(), 0));
        } else {
            p->setFont(qtFont(object.font));
            p->setPen(object.font.color);
            int flags = object.hAlign == HAlign::Center ? Qt::AlignHCenter : object.hAlign == HAlign::Right ? Qt::AlignRight : Qt::AlignLeft;
            flags |= Qt::AlignVCenter;
            if (object.wordWrap)
                flags |= Qt::TextWordWrap;
            p->drawText(r.adjusted(2, 0, -2, 0), flags, object.text);
            // An object without a frame gets a dotted grey outline, so that its extent can be seen
            // while designing.
            p->setPen(object.frame.any() ? QPen(Qt::black, object.frame.width) : QPen(Qt::lightGray, 0, Qt::DotLine));
            p->drawRect(r);
        }
        if (isSelected()) {
            p->setPen(QPen(Qt::blue, 0, Qt::DashLine));
            p->drawRect(r);
            p->fillRect(QRectF(r.right() - 5, r.bottom() - 5, 5, 5), Qt::blue);
        }
    }
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        const QPointF pos = e->pos();
        // The hit zone is 7 units, slightly larger than the 5 unit square drawn in the corner. The
        // base class still gets the press, so the item is selected in either case.
        m_resizing = pos.x() > rect().right() - 7 && pos.y() > rect().bottom() - 7;
        QGraphicsRectItem::mousePressEvent(e);
    }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        // While resizing, the base handler is skipped, because it would drag the item along.
        if (!m_resizing)
            return QGraphicsRectItem::mouseMoveEvent(e);
        prepareGeometryChange();
        // The rectangle starts at the item's origin, so the mouse position in item coordinates is
        // directly the new width and height. Dragging past the left or top edge stops at the
        // minimum size.
        setRect(0, 0, std::max(4.0, e->pos().x()), std::max(object.type == ObjectType::Line ? 4.0 : 8.0, e->pos().y()));
    }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override
    {
        m_resizing = false;
        QGraphicsRectItem::mouseReleaseEvent(e);
    }

private:
    bool m_resizing = false;
};

namespace {
constexpr double kBandGap = 18;   // room for the band's caption
}

TfrmReportDesigner::TfrmReportDesigner(core::TDM& dm, DesignSession session, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_session(std::move(session))
{
    setWindowTitle(QStringLiteral("报表设计 - ") + dm.form.ReportName);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& t, auto fn) {
        auto* b = new QPushButton(t, this);
        connect(b, &QPushButton::clicked, this, fn);
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("添加文本(&T)"), [this] { addObject(ObjectType::Memo); });
    button(QStringLiteral("添加线条(&L)"), [this] { addObject(ObjectType::Line); });
    button(QStringLiteral("删除(&D)"), [this] { removeSelected(); });
    bar->addStretch();
    button(QStringLiteral("保存(&S)"), [this] { save(); });
    button(QStringLiteral("关闭(&C)"), [this] { reject(); });
    layout->addLayout(bar);

    auto* body = new QHBoxLayout;
    m_scene = new QGraphicsScene(this);
    m_view = new QGraphicsView(m_scene, this);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    body->addWidget(m_view, 1);
    auto* props = new QFormLayout;
    m_text = new QPlainTextEdit;
    m_text->setToolTip(QStringLiteral("文本或表达式，如 [frxDBMaster.\"BillNO\"]、[SUM(<frxDBDetail.\"Qty\">)]、[MoneyToCn(<frxDBDetail.\"Amount\">)]、[Page#]/[TotalPages#]"));
    m_align = new QComboBox;
    m_align->addItems({ QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐") });
    m_frame = new QCheckBox(QStringLiteral("四边框线"));
    m_wrap = new QCheckBox(QStringLiteral("自动换行"));
    m_font = new QPushButton(QStringLiteral("字体..."));
    props->addRow(QStringLiteral("内容"), m_text);
    props->addRow(QStringLiteral("对齐"), m_align);
    props->addRow(m_frame);
    props->addRow(m_wrap);
    props->addRow(m_font);
    auto* propsBox = new QWidget;
    propsBox->setLayout(props);
    propsBox->setFixedWidth(280);
    body->addWidget(propsBox);
    layout->addLayout(body);

    // Connected after the panel's widgets exist, since the slots use all of them.
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &TfrmReportDesigner::selectionChanged);
    connect(m_text, &QPlainTextEdit::textChanged, this, &TfrmReportDesigner::applyEdits);
    connect(m_align, &QComboBox::currentIndexChanged, this, &TfrmReportDesigner::applyEdits);
    connect(m_frame, &QCheckBox::toggled, this, &TfrmReportDesigner::applyEdits);
    connect(m_wrap, &QCheckBox::toggled, this, &TfrmReportDesigner::applyEdits);
    // The font has no widget that holds its value, so it is written straight to the object here
    // and not through applyEdits; update() then repaints the item.
    connect(m_font, &QPushButton::clicked, this, [this] {
        DesignItem* it = selected();
        if (!it)
            return;
        bool ok = false;
        QFont f(it->object.font.name, it->object.font.size);
        f.setBold(it->object.font.bold);
        f = QFontDialog::getFont(&ok, f, this);
        if (!ok)
            return;
        it->object.font.name = f.family();
        it->object.font.size = f.pointSize();
        it->object.font.bold = f.bold();
        it->object.font.italic = f.italic();
        it->object.font.underline = f.underline();
        it->update();
    });
    buildScene();
    // Nothing is selected yet, so this call clears and disables the property panel.
    selectionChanged();
    resize(1100, 700);
}

void TfrmReportDesigner::buildScene()
{
    // clear() deletes the items, so no DesignItem pointer from before this call may be used
    // afterwards.
    m_scene->clear();
    m_bandTops.clear();
    if (m_session.report.pages.empty())
        return;
    const ReportPage& page = m_session.report.pages.front();
    const double width = page.contentWidth();
    const QStringList captions = bandCaptions(page);
    double y = 0;
    for (size_t b = 0; b < page.bands.size(); ++b) {
        const Band& band = page.bands[b];
        // A band left to the list: its columns are the window's, at each print.
        const bool listColumns = band.name == QStringLiteral("MasterDataYM") && band.objects.empty();
        // Needs bandCaptions to give one caption for each band, in band order.
        auto* caption = m_scene->addSimpleText(captions.at(qsizetype(b))
                                               + (listColumns ? QStringLiteral("（打印时填入窗口列表的各列）") : QString()));
        caption->setPos(0, y);
        caption->setBrush(Qt::darkGray);
        y += kBandGap;
        // Exactly one entry per band, so that an index found by bandAt also fits page.bands. With
        // a first band 40 high, the tops are 18 and 18 + 40 + 6 + 18 = 82.
        m_bandTops.push_back(y);
        auto* area = m_scene->addRect(0, y, width, std::max(band.height, 4.0), QPen(Qt::gray, 0, Qt::DashLine), QBrush(QColor(250, 250, 240)));
        // Keeps the area behind the objects, so it does not cover them.
        area->setZValue(-1);
        for (const ReportObject& o : band.objects) {
            auto* it = new DesignItem(o, int(b));
            // Items are placed in the scene itself and not inside the area, so the band's top is
            // added here and subtracted again in syncToModel.
            it->setPos(o.left, y + o.top);
            m_scene->addItem(it);
        }
        y += std::max(band.height, 4.0) + 6;
    }
}

DesignItem* TfrmReportDesigner::selected() const
{
    // Captions and areas are not selectable, so the selection holds only design items. If several
    // are selected, one of them is used.
    const auto items = m_scene->selectedItems();
    return items.isEmpty() ? nullptr : dynamic_cast<DesignItem*>(items.front());
}

// Finds the last band whose caption starts at or above y; a caption counts as part of the band
// below it. With tops 18 and 82, y = 60 gives band 0 and y = 70 gives band 1, because 70 >= 82 -
// 18. Anything above the first caption gives band 0.
int TfrmReportDesigner::bandAt(double y) const
{
    int band = 0;
    for (size_t i = 0; i < m_bandTops.size(); ++i)
        if (y >= m_bandTops[i] - kBandGap)
            band = int(i);
    return band;
}

void TfrmReportDesigner::addObject(ObjectType type)
{
    if (m_session.report.pages.empty() || m_bandTops.empty())
        return;
    DesignItem* current = selected();
    // A new object joins the selected object's band; without a selection, it goes to the band at
    // the middle of the visible area.
    const int band = current ? current->band : bandAt(m_view->mapToScene(m_view->viewport()->rect().center()).y());
    ReportObject o;
    o.type = type;
    o.name = m_session.report.uniqueName(type == ObjectType::Line ? QStringLiteral("Line") : QStringLiteral("Memo"));
    o.width = type == ObjectType::Line ? 200 : 100;
    o.height = type == ObjectType::Line ? 0 : 20;
    o.frame.top = type == ObjectType::Line;
    o.text = type == ObjectType::Memo ? QStringLiteral("文本") : QString();
    o.vAlign = VAlign::Center;
    // The entry does not end up doubled: syncToModel empties the lists and refills them from the
    // scene.
    m_session.report.pages.front().bands[band].objects.push_back(o);   // reserves the name
    auto* it = new DesignItem(o, band);
    it->setPos(10, m_bandTops[band]);
    m_scene->addItem(it);
    // Cleared first so that the new object is the only one selected and the panel shows it.
    m_scene->clearSelection();
    it->setSelected(true);
}

void TfrmReportDesigner::removeSelected()
{
    if (DesignItem* it = selected()) {
        // removeItem hands ownership back to the caller, hence the delete. The model keeps its
        // entry until the next syncToModel.
        m_scene->removeItem(it);
        delete it;
    }
}

void TfrmReportDesigner::selectionChanged()
{
    DesignItem* it = selected();
    // Filling the widgets emits their change signals. Without this flag, setPlainText would
    // already run applyEdits, which would write the previous object's alignment and frame into the
    // newly selected one.
    m_loading = true;
    const bool memo = it && it->object.type == ObjectType::Memo;
    m_text->setEnabled(memo);
    m_align->setEnabled(memo);
    m_frame->setEnabled(memo);
    m_wrap->setEnabled(memo);
    m_font->setEnabled(memo);
    m_text->setPlainText(memo ? it->object.text : QString());
    // The combo box index is used as the HAlign value here and in applyEdits, so the order of its
    // entries has to match the enum.
    m_align->setCurrentIndex(memo ? int(it->object.hAlign) : 0);
    m_frame->setChecked(memo && it->object.frame.any());
    m_wrap->setChecked(memo && it->object.wordWrap);
    m_loading = false;
}

void TfrmReportDesigner::applyEdits()
{
    DesignItem* it = selected();
    if (m_loading || !it || it->object.type != ObjectType::Memo)
        return;
    it->object.text = m_text->toPlainText();
    it->object.hAlign = HAlign(m_align->currentIndex());
    // The check box sets or clears the four sides together; the line width is carried over, so it
    // survives switching the frame off and on.
    const double w = it->object.frame.width;
    it->object.frame = m_frame->isChecked() ? Frame::all(w) : Frame{ false, false, false, false, w };
    it->object.wordWrap = m_wrap->isChecked();
    it->update();
}

// Rebuilds the object lists of the first page from the scene. Requires at least one page, which
// save checks. Item positions are left as they are, so it can run again after further edits.
void TfrmReportDesigner::syncToModel()
{
    ReportPage& page = m_session.report.pages.front();
    // Emptied in all bands before any item is added, because an item may land in a band other than
    // its old one. Deleted objects drop out here too.
    for (Band& b : page.bands)
        b.objects.clear();
    // Ascending order goes from the bottom item to the top one, so overlapping objects keep their
    // stacking in the saved lists.
    for (QGraphicsItem* g : m_scene->items(Qt::AscendingOrder)) {
        auto* it = dynamic_cast<DesignItem*>(g);
        if (!it)
            continue;
        // An object dragged into another band moves to it.
        const int band = bandAt(it->scenePos().y());
        ReportObject o = it->object;
        o.left = it->scenePos().x();
        // With a band top of 82, an item at y = 90 is stored with top 8. One dropped on the
        // caption at y = 70 would give -12 and is stored as 0.
        o.top = std::max(0.0, it->scenePos().y() - m_bandTops[band]);
        o.width = it->rect().width();
        // A line goes back to height 0, since its 4 units on screen exist only for the mouse.
        o.height = o.type == ObjectType::Line ? 0 : it->rect().height();
        page.bands[band].objects.push_back(o);
        it->band = band;
    }
}

bool TfrmReportDesigner::save()
{
    if (m_session.report.pages.empty())
        return false;
    syncToModel();
    bool ok = false;
    try {
        // A std::exception and a false result both end in a warning and a false return. The dialog
        // stays open in every case, so the user can try again.
        ok = saveDesign(m_dm, m_session);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("模板保存失败：") + QString::fromUtf8(e.what()));
        return false;
    }
    if (ok)
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("模板已保存。"));
    else
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("模板保存失败，设计未保存。"));
    return ok;
}

} // namespace printing::ui
