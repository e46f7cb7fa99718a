// The material document windows and their line queries as the main window
// opens them (registered by class), offscreen; the material pickers' grids
// as the clerk types into them; and a screenshot of 物料入库管理 when
// ERP_SCREENSHOT_DIR names a folder.

#include "fixtures/StockLedger.h"
#include "fixtures/TestBillForm.h"

#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/CodeNameCombo.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "framework/ui/PickerViews.h"
#include "materials/GoodsIN.h"
#include "materials/GoodsINTW.h"
#include "materials/GoodsOut.h"
#include "materials/GoodsReIN.h"
#include "materials/PlanningClose.h"
#include "materials/StockPickers.h"
#include "materials/ui/RegisterWindows.h"
#include "materials/ui/UnitDialog.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace stocktest;

namespace {

// Works the material windows, their line queries and their pickers against a seeded stock ledger.
// The fixture registers the window classes, stores depot A, material M001 and receipt R1 of 10 at
// 2.00, and grants the rights before a test starts. Tests get a widget by class name, cast it to
// its view and drive it through toolbar actions. A dialog a command brings up is met by a handler
// queued on the ledger's prompter, so the handler must be queued before the command runs. The last
// test builds the forms directly and shows each picker in a view inside its handler.
struct Windows : ::testing::Test {
    Ledger l;
    core::WindowRegistry registry;
    Windows()
    {
        materials::ui::registerWindows(registry);
        l.depot(QStringLiteral("A"));
        l.goods(1, QStringLiteral("M001"), QStringLiteral("牛皮"), 2.0);
        l.receipt(QStringLiteral("R1"), 1, QStringLiteral("A"), QDate(2024, 3, 18), { { 1, 10, {}, 2.0 } });
        // Only the modules the shorter tests need; the picker test grants four more itself, before
        // it builds their forms.
        for (int m : { 1001, 1004, 1005, 1011, 1013, 1014, 1015 })
            testsupport::grantModuleRights(l.conn(), l.dm().CurrentUserId, m, QStringLiteral("11111111111"));
    }
    // The caller owns the widget. Held in a local, it goes before the fixture does, and so before
    // the ledger's data module it was created on. A filled key travels as the request's
    // drillDownKey and asks for one bill.
    std::unique_ptr<QWidget> open(const char* className, const QString& key = {})
    {
        core::WindowRequest r;
        r.className = QLatin1String(className);
        r.drillDownKey = key;
        return std::unique_ptr<QWidget>(registry.createChild(l.dm(), r));
    }
    // Does nothing unless the variable names a folder, so the checks never depend on it. Events
    // are processed after the resize so that the layout has settled when the picture is taken. The
    // result of save is not looked at: a folder that does not exist gives no picture and no
    // failure.
    static void shoot(QWidget* w, const char* name)
    {
        const QString dir = qEnvironmentVariable("ERP_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        w->resize(1100, 650);
        QApplication::processEvents();
        w->grab().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }
};

} // namespace

TEST_F(Windows, EveryDocumentWindowAndLineQueryIsRegisteredByClass)
{
    for (const char* c : { "TfrmGoodsIN", "TfrmGoodsReOut", "TfrmGoodsMachining", "TfrmGoodsOut", "TfrmGoodsINItem",
                           "TfrmGoodsReOutItem", "TfrmGoodsMachiningItem", "TfrmGoodsOutItem" })
        EXPECT_TRUE(registry.isRegistered(QLatin1String(c)) && !registry.isDialog(QLatin1String(c))) << c;
}

TEST_F(Windows, EveryMaterialDepotComboShowsTheDepotNameBesideItsCode)
{
    // TfrmGoodsMove stands here twice because it has two depot fields, one for each side of the
    // move.
    const std::pair<const char*, const char*> combos[] = {
        { "TfrmGoodsIN", "DepotNO" },      { "TfrmGoodsReOut", "DepotNO" },  { "TfrmGoodsMachining", "DepotNO" },
        { "TfrmGoodsOut", "DepotNO" },     { "TfrmGoodsReIN", "DepotNO" },   { "TfrmGoodsCheck", "DepotNO" },
        { "TfrmGoodsOutTW", "DepotNO" },   { "TfrmGoodsINTW", "DepotNO" },   { "TfrmGoodsMove", "FromDepotNO" },
        { "TfrmGoodsMove", "ToDepotNO" },
    };
    for (const auto& [cls, field] : combos) {
        SCOPED_TRACE(std::string(cls) + " " + field);
        auto w = open(cls);
        auto* view = qobject_cast<framework::Base2View*>(w.get());
        ASSERT_TRUE(view);
        view->show();
        // The cast gives null both for a missing editor and for one of another kind, so the next
        // assertion covers the two. It ends the whole test, and the trace names the window and
        // field it stopped at.
        auto* combo = dynamic_cast<framework::CodeNameCombo*>(view->headerEditor(QLatin1String(field)));
        ASSERT_TRUE(combo);
        // The lookup is by the code alone; the name is then asked for separately with nameOf. The
        // fixture passed only the code A to the ledger, which names the depot A仓.
        const int at = combo->findText(QStringLiteral("A"));
        ASSERT_GE(at, 0);
        EXPECT_EQ(combo->nameOf(at), QStringLiteral("A仓"));
    }
}

TEST_F(Windows, ReceiptWindowShowsItsHeaderAndTheUnitDialogKeepsItsBoxesTogether)
{
    auto w = open("TfrmGoodsIN");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    EXPECT_TRUE(view->headerEditor(QStringLiteral("ProviderName")));
    EXPECT_TRUE(view->headerEditor(QStringLiteral("DepotNO")));
    EXPECT_TRUE(view->toolAction(QStringLiteral("bbSelect")));
    EXPECT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    EXPECT_TRUE(view->form().editing());
    shoot(view, "GoodsIN");

    // The rate has to be in place before the form is built on material 1. With 12 to the piece, 5箱
    // opens as 5 × 12 = 60, and 2 pieces make 24.
    l.conn().exec(QStringLiteral("UPDATE Goods SET Unit1 = '件', Rate1 = 12 WHERE GoodsNO = 1"));
    materials::TfrmChooseDlg2 form(l.dm(), 1, QStringLiteral("5箱"));
    // The dialog works on the form it is given, so the form is declared first and outlives it. The
    // quantity is checked in the box and in form.Qty, since the form is what holds the result.
    materials::ui::UnitDialog dialog(form);
    dialog.show();
    EXPECT_DOUBLE_EQ(dialog.qtyBox()->value(), 60);
    dialog.pieceBox()->setValue(2);
    EXPECT_DOUBLE_EQ(dialog.qtyBox()->value(), 24);
    EXPECT_DOUBLE_EQ(form.Qty, 24);
    shoot(&dialog, "ChooseDlg2");
}

TEST_F(Windows, IssueWindowTakesPickedStockIntoItsGrid)
{
    auto w = open("TfrmGoodsOut");
    auto* view = qobject_cast<framework::Base2View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    ASSERT_TRUE(view->trigger(QStringLiteral("bbAddList")));
    auto& form = dynamic_cast<materials::TfrmGoodsOut&>(view->form());
    // The depot is set after bbAddList, which puts the header into editing, and before the stock
    // is fetched for it.
    form.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
    // Queued here, run inside the bbGetHZ trigger below. The reference cast throws if another
    // dialog turns up, so a wrong form cannot pass as the stock picker.
    l.prompter.expectDialog(QStringLiteral("GetDataStockPD"), [](core::DialogForm& d) {
        auto& p = dynamic_cast<materials::TfrmGetDataStockPD&>(d);
        p.bbFindExecute();
        EXPECT_EQ(p.AdoGetData.recordCount(), 1);
        p.AdoGetData.first();
        p.AdoGetData.edit();
        // Ticks the row through the dataset. The edit is posted before OK so that the tick is in
        // the row when the picked stock is taken over.
        p.AdoGetData.setValue(QStringLiteral("IsGet"), 1);
        p.AdoGetData.post();
        p.bbOKExecute();
        return true;
    });
    EXPECT_TRUE(view->trigger(QStringLiteral("bbGetHZ")));
    // R1 is the only stock in the ledger, so the one picked row becomes one line with its whole
    // 10.
    EXPECT_EQ(view->lineGrid()->model()->rowCount(), 1);
    EXPECT_DOUBLE_EQ(form.AdoItem.asFloat(QStringLiteral("Qty")), 10);
    shoot(view, "GoodsOut");
}

TEST_F(Windows, LineQueryOpensEmptyAndADoubleClickAsksForTheBill)
{
    QList<core::WindowRequest> opened;
    // Records the request instead of opening a window. The test can then read the key the double
    // click asked for, and opens the document itself further down with the same key.
    l.dm().openWindow = [&opened](const core::WindowRequest& r) {
        opened << r;
        return true;
    };
    auto w = open("TfrmGoodsINItem");
    auto* view = qobject_cast<framework::FBase1View*>(w.get());
    ASSERT_TRUE(view);
    view->show();
    // Nothing is listed until bbFind runs; then the single line of R1 appears. On failure the
    // query text is printed with the count.
    EXPECT_EQ(view->grid()->dataset()->recordCount(), 0);
    EXPECT_TRUE(view->filterEditor(QStringLiteral("cbDepot")));
    EXPECT_TRUE(view->trigger(QStringLiteral("bbFind")));
    EXPECT_EQ(view->grid()->dataset()->recordCount(), 1) << l.dm().form.QuerySQL.toStdString();
    Q_EMIT view->grid()->rowDoubleClicked(0);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().drillDownKey, QStringLiteral("R1"));
    shoot(view, "GoodsINItem");

    // The document window of a drill-down holds that bill alone.
    auto doc = open("TfrmGoodsIN", QStringLiteral("R1"));
    auto* docView = qobject_cast<framework::Base2View*>(doc.get());
    ASSERT_TRUE(docView);
    docView->show();
    EXPECT_EQ(docView->form().AdoMaster.recordCount(), 1);
}

namespace {

// The current row of a window's lines (and header, "master." before its
// field names), as the pick left it.
QVariantMap pickedLine(db::Dataset& lines, db::Dataset* header)
{
    // Copied into a map because the forms are locals of the pick functions and are gone by the
    // time the values are compared. A closed or empty dataset gives an empty map, which the caller
    // asserts against.
    QVariantMap row;
    if (!lines.active() || lines.isEmpty())
        return row;
    // Goes to the first line, whichever one the pick left current. The header is read where it
    // stands, without moving it.
    lines.first();
    for (int i = 0; i < lines.fieldCount(); ++i)
        row.insert(lines.fieldAt(i).name, lines.value(i));
    if (header)
        for (int i = 0; i < header->fieldCount(); ++i)
            row.insert(QStringLiteral("master.") + header->fieldAt(i).name, header->value(i));
    return row;
}

} // namespace

// Every material picker shows the source lines as they stand: the material,
// model (产品货号), order number, supplier and price a pick copies into the
// bill as the source's own are only read in its grid - typed text there is
// refused - and a picked line carries the source's; the figure the bill
// takes (在途数, 待领数, 剩余数量, 入库数) takes what the clerk types, and the
// closing lists, which store the line's figures as they stand, take none.
TEST_F(Windows, APickerTakesTypedOnlyTheFigureTheBillTakesAndThePickedLineKeepsItsSource)
{
    db::Connection& c = l.conn();
    core::TDM& dm = l.dm();
    const QDateTime now = dm.clk().now();
    l.goods(2, QStringLiteral("M002"), QStringLiteral("布料"), 3.0);
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
    for (int m : { materials::TfrmGoodsReIN::ModuleNo, materials::TfrmGoodsINTW::ModuleNo, materials::TfrmSPClose::ModuleNo,
                   materials::TfrmMRClose::ModuleNo })
        testsupport::grantModuleRights(c, dm.CurrentUserId, m, QStringLiteral("11111111111"));
    // An audited purchase order of 10 M001 for SO1 / P100 at 5, 6 of it
    // received into A today (so 4 open).
    c.exec(QStringLiteral("INSERT INTO StockPlanning_Master (ListNO, BillNO, BillType, State, ProviderNO, ProviderName, Create_Date)"
                          " VALUES ('P1', 'P1', '采购订单', 1, 1, '供应商甲', :d)"),
           { { QStringLiteral("d"), now } });
    c.exec(QStringLiteral("INSERT INTO StockPlanning_Item (ListNO, GoodsNO, Qty, Price, SaleOrder, ProductNO) VALUES ('P1', 1, 10, 5, 'SO1', 'P100')"));
    // The highest ID is that of the line just inserted, so it must be read before another order
    // line is added. It links R2 to the order below and is the spID the picked lines must carry.
    const qint64 sp = c.scalar(QStringLiteral("SELECT MAX(ID) FROM StockPlanning_Item")).toLongLong();
    l.receipt(QStringLiteral("R2"), 1, QStringLiteral("A"), now.date(), { { 1, 6, {}, 5.0 } });
    // The link to the order line is written afterwards, together with the material's texts and the
    // order and model numbers that the return picker's line is checked for.
    c.exec(QStringLiteral("UPDATE GoodsIN_Item SET spID = :s, GoodsNO_BM = 'M001', GoodsName = '牛皮', SaleOrder = 'SO1', ProductNO = 'P100'"
                          " WHERE ListNO = 'R2'"),
           { { QStringLiteral("s"), sp } });
    // A quota of 12 M001 for SO1 / P100 the purchase order links.
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Master (ListNO, BillNO, State) VALUES ('MR1', 'MR1', 1)"));
    c.exec(QStringLiteral("INSERT INTO MaterielRequirement_Item (ListNO, GoodsNO, Qty, SaleOrder, ProductNO) VALUES ('MR1', 1, 12, 'SO1', 'P100')"));
    const qint64 mr = c.scalar(QStringLiteral("SELECT MAX(ID) FROM MaterielRequirement_Item")).toLongLong();
    c.exec(QStringLiteral("INSERT INTO StockPlanning_Detail (ListNO, DetailNO, MRID) VALUES ('P1', 1, :m)"), { { QStringLiteral("m"), mr } });
    dm.sys.isUseGoodsRation = true;
    // An audited outside issue of 10 M001 to 供应商甲, 8 M002 to come back.
    c.exec(QStringLiteral("INSERT INTO GoodsOutTW_Master (ListNO, BillNO, State, ProviderNO, ProviderName, DepotNO, Create_Date)"
                          " VALUES ('TW1', 'TW1', 1, 1, '供应商甲', 'A', :d)"),
           { { QStringLiteral("d"), now } });
    // Material 1 goes out and material 2 comes back, which is why the outside receipt expects M002
    // and not the M001 of the other cases.
    c.exec(QStringLiteral("INSERT INTO GoodsOutTW_Item (ListNO, GoodsNO, Qty, Price, GoodsNO1, Qty1, SaleOrder, ProductNO)"
                          " VALUES ('TW1', 1, 10, 2, 2, 8, 'SO1', 'P100')"));

    // A new bill of the window, its header as the clerk fills it.
    auto newBill = [&](framework::TfrmBase2& f) {
        // Must come first: the header fields can be set only once the new bill exists. One helper
        // serves four windows, so the fields that not every header has are asked for before they
        // are set.
        f.bbAddListClick();
        db::Dataset& m = f.AdoMaster;
        m.setValue(QStringLiteral("DepotNO"), QStringLiteral("A"));
        if (m.hasField(QStringLiteral("PayType")))
            m.setValue(QStringLiteral("PayType"), QStringLiteral("现金"));
        if (m.hasField(QStringLiteral("DeptName")))
            m.setValue(QStringLiteral("DeptName"), QStringLiteral("裁断车间"));
    };
    struct Case {
        const char* window;
        const char* picker;
        const char* figure;   // the column typed over (3), or none
        // Run only in the loop, after the picker's handler is queued, so each form is built when
        // its turn comes.
        std::function<QVariantMap()> pick;
        QVariantMap kept;     // what the picked line holds
    };
    const QVariantMap source { { QStringLiteral("GoodsNO"), 1 },           { QStringLiteral("GoodsNO_BM"), QStringLiteral("M001") },
                               { QStringLiteral("GoodsName"), QStringLiteral("牛皮") }, { QStringLiteral("SaleOrder"), QStringLiteral("SO1") },
                               { QStringLiteral("ProductNO"), QStringLiteral("P100") } };
    // Adds the shared source fields to a case's own; on an equal key the source's value wins. The
    // outside receipt does not use it, as its material differs.
    auto with = [&source](QVariantMap more) {
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            more.insert(it.key(), it.value());
        return more;
    };
    const QList<Case> cases {
        { "物料入库管理", "GetData5", "SQty",
          [&] {
              materials::TfrmGoodsIN f(dm);
              f.open();
              newBill(f);
              f.bbSelectExecute();
              return pickedLine(f.AdoItem, &f.AdoMaster);
          },
          with({ { QStringLiteral("spID"), sp }, { QStringLiteral("Price"), 5 }, { QStringLiteral("Qty"), 3 },
                 { QStringLiteral("master.ProviderNO"), 1 }, { QStringLiteral("master.ProviderName"), QStringLiteral("供应商甲") } }) },
        { "领料出库管理", "GetData7", "SQty",
          [&] {
              // The line keeps its link to the quota as filter text: WhereSQL must name the ID of
              // the quota line inserted above.
              materials::TfrmGoodsOut f(dm);
              f.open();
              newBill(f);
              f.bbSelectExecute();
              return pickedLine(f.AdoItem, nullptr);
          },
          with({ { QStringLiteral("Qty"), 3 }, { QStringLiteral("WhereSQL"), QStringLiteral(" WHERE a.ID IN (%1)").arg(mr) } }) },
        { "托外入库管理", "GetData6", "SQty",
          [&] {
              materials::TfrmGoodsINTW f(dm);
              f.open();
              newBill(f);
              f.bbSelectExecute();
              return pickedLine(f.AdoItem, &f.AdoMaster);
          },
          { { QStringLiteral("GoodsNO"), 2 }, { QStringLiteral("GoodsNO_BM"), QStringLiteral("M002") }, { QStringLiteral("GoodsName"), QStringLiteral("布料") },
            { QStringLiteral("SaleOrder"), QStringLiteral("SO1") }, { QStringLiteral("ProductNO"), QStringLiteral("P100") },
            { QStringLiteral("outListNO"), QStringLiteral("TW1") }, { QStringLiteral("Qty"), 3 }, { QStringLiteral("master.ProviderNO"), 1 },
            { QStringLiteral("master.ProviderName"), QStringLiteral("供应商甲") } } },
        { "厂商退货管理", "GetDataGIn", "Qty",
          [&] {
              materials::TfrmGoodsReIN f(dm);
              f.open();
              newBill(f);
              f.bbSelectExecute();
              return pickedLine(f.AdoItem, nullptr);
          },
          with({ { QStringLiteral("spID"), sp }, { QStringLiteral("Price"), 5 }, { QStringLiteral("Qty"), 3 } }) },
        { "采购订单关闭", "GetData5", nullptr,
          [&] {
              // The closing lists bring up their picker from bbAddClick, with no header to fill.
              // The order line shows 10 ordered and, after the 6 of R2, 4 open.
              materials::TfrmSPClose f(dm);
              f.open();
              f.bbAddClick();
              return pickedLine(f.AdoItem, nullptr);
          },
          with({ { QStringLiteral("spID"), sp }, { QStringLiteral("Qty"), 10 }, { QStringLiteral("SQty"), 4 } }) },
        { "定额单关闭", "GetData9", nullptr,
          [&] {
              // The quota stays at 12 of 12: the 10 M001 sent outside for the same order and model
              // do not lower it.
              materials::TfrmMRClose f(dm);
              f.open();
              f.bbAddClick();
              return pickedLine(f.AdoItem, nullptr);
          },
          with({ { QStringLiteral("spID"), mr }, { QStringLiteral("Qty"), 12 }, { QStringLiteral("SQty"), 12 } }) },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.window);
        const QString figure = k.figure ? QLatin1String(k.figure) : QString();
        l.prompter.expectDialog(QLatin1String(k.picker), [&figure](core::DialogForm& form) {
            auto& picker = dynamic_cast<framework::TfrmGetBase1&>(form);
            framework::LookupDialogView view(picker);
            view.show();
            view.find();
            framework::DatasetModel* m = view.grid()->model();
            EXPECT_EQ(m->rowCount(), 1);
            // An ASSERT cannot be used in a function that returns a value, so the handler leaves
            // by hand before it touches a missing row.
            if (m->rowCount() != 1)
                return false;
            QStringList typed;
            for (int col = 0; col < m->columnCount(); ++col) {
                const db::FieldDef* f = m->fieldDef(col);
                // Hidden columns are out of the clerk's reach, and IsGet is the tick itself, which
                // is set by the double click below.
                if (!f || !f->visible || f->name.compare(QLatin1String("IsGet"), Qt::CaseInsensitive) == 0)
                    continue;
                const QModelIndex cell = m->index(0, col);
                // What a clerk might type there, in the column's own kind.
                const QString text = f->type == db::FieldType::DateTime                                   ? QStringLiteral("2024-01-02")
                                     : f->type == db::FieldType::String || f->type == db::FieldType::Memo ? QStringLiteral("改过")
                                                                                                          : QStringLiteral("9");
                // The text suits the column's type, so a refusal comes from the column being
                // read-only and not from text that cannot be converted. The flags must agree with
                // what setData accepted.
                if (m->setData(cell, text, Qt::EditRole))
                    typed << f->name;
                EXPECT_EQ(bool(m->flags(cell) & Qt::ItemIsEditable), typed.contains(f->name)) << f->name.toStdString();
            }
            // Compares the whole list, so a second editable column fails as surely as a missing
            // one. For the closing lists both sides are empty.
            EXPECT_EQ(typed.join(QLatin1Char(',')).toStdString(), figure.toStdString()) << "the columns typed into";
            if (!figure.isEmpty()) {
                // Replaces the 9 typed in the loop. 3 is below every source figure (4 open, 12 in
                // the quota, 8 to come back, 6 received), so a Qty of 3 on the line can only be
                // the typed one.
                EXPECT_TRUE(m->setData(m->index(0, m->columnOf(figure)), QStringLiteral("3"), Qt::EditRole));
            }
            // The double click ticks the current row, so the dataset is put on row 0 first, the
            // row isTicked then asks about.
            picker.AdoGetData.first();
            picker.DBGridEh1DblClick();
            EXPECT_TRUE(picker.isTicked(0));
            picker.bbOKExecute();
            return true;
        });
        const QVariantMap line = k.pick();
        // A handler still waiting means the picker never came up.
        EXPECT_EQ(l.prompter.pending(), 0);
        ASSERT_FALSE(line.isEmpty());
        for (auto it = k.kept.cbegin(); it != k.kept.cend(); ++it) {
            const QVariant v = line.value(it.key());
            // Numbers are compared by value, since the column's type may differ from the int
            // written in the case; text is compared as it stands. A field missing from the line
            // reads as 0 or empty and fails, because no expected value is either.
            const bool number = it.value().typeId() != QMetaType::QString;
            EXPECT_TRUE(number ? v.toDouble() == it.value().toDouble() : v.toString() == it.value().toString())
                << it.key().toStdString() << ": " << v.toString().toStdString() << " for " << it.value().toString().toStdString();
        }
    }
    // One check for all six cases: no pick may have raised a message on the way.
    EXPECT_EQ(l.prompter.messageTexts().join(QLatin1Char('|')).toStdString(), "");
}
