// A model number typed into a line instead of picked: posted, the line is
// linked to the one product its texts name, in every bill that starts or
// moves finished goods; and what names no product still counts, under its
// typed model, in 产品库存查询 and both books of 产品出入库明细, from the
// order through production, receipt and delivery. On a new site (its first
// product category just made, 类型 from 产品类型) the typed model links all
// the way, and lines typed before linking link at the upgrade.

#include "ModelFixture.h"
#include "app/Install.h"
#include "core/Prompter.h"
#include "fixtures/ProductionDb.h"
#include "fixtures/SourceBooks.h"
#include "framework/GetBase1.h"
#include "framework/GetProduct.h"
#include "masterdata/Products.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "production/MakeAllot.h"
#include "production/ProductIn.h"
#include "production/ProductInPick.h"
#include "production/ProductStock.h"
#include "sales/Delivery.h"
#include "sales/GetOrder.h"
#include "sales/Order.h"
#include "sales/ReSale.h"
#include "sales/SaleCK.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

namespace {

using production::TfrmProductStock;
using production::TfrmProductStockMX;

class TypedModelTest : public modeltest::ModelTest {};

// Each bill that starts or moves finished goods, a line typed and posted:
// linked to the one product its model, type, 规格 and material
// name; left unlinked when they name none or several; linked anew when
// the model is typed over. Price and texts stay as typed.
TEST_F(TypedModelTest, APostedLineIsLinkedToTheOneProductItsTypedTextsName)
{
    const int a100 = product("A100", "标准");
    const int c300wide = product("C300", "加宽");
    const int d400 = product("D400", "");
    const struct {
        const char* window;
        std::function<framework::TfrmBase2*(core::TDM&)> make;
    } windows[] = {
        { "销售订单", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmOrder(d); } },
        { "发货单", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmSale(d); } },
        { "销售出库单", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmSaleOut(d); } },
        { "直接发货单", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmSaleCK(d); } },
        { "生产指令单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMake(d); } },
        { "产品入库单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmProductIn(d); } },
    };
    const struct {
        const char* model;
        const char* type;
        const char* spec;
        int product;
    } typed[] = {
        { "A100", "男鞋", "", a100 },
        { " A100 ", "", "标准", a100 },
        { "A100", "女鞋", "", 0 },     // the type says another product
        { "D400", "女鞋", "宽", d400 }, // a type and a 规格 the product does not carry
        { "C300", "男鞋", "", 0 },     // two products: never guessed
        { "C300", "", "加宽", c300wide },
        { "Z900", "男鞋", "", 0 },     // no such product
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        const std::unique_ptr<framework::TfrmBase2> form = newBill(w.make);
        ASSERT_TRUE(form);
        db::Dataset& lines = form->AdoItem;
        for (const auto& t : typed) {
            SCOPED_TRACE(t.model);
            lines.append();
            lines.setValue(QStringLiteral("ProductNO"), QString::fromUtf8(t.model));
            lines.setValue(QStringLiteral("Type"), QString::fromUtf8(t.type));
            lines.setValue(QStringLiteral("Spec"), QString::fromUtf8(t.spec));
            const bool priced = lines.hasField(QStringLiteral("Price")) && !lines.field(QStringLiteral("Price")).readOnly;
            if (priced)
                lines.setValue(QStringLiteral("Price"), 33.0);
            lines.setValue(QStringLiteral("Qty"), 2.0);
            lines.post();
            EXPECT_EQ(lines.asInt(QStringLiteral("P_ID")), t.product);
            EXPECT_EQ(lines.asString(QStringLiteral("ProductNO")), QString::fromUtf8(t.model));
            if (priced) {
                EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("Price")), 33);
            }
        }
        // The first line typed over: its link follows the model.
        lines.first();
        for (const auto& [model, product] : { std::pair{ "Z900", 0 }, std::pair{ "B200", product("B200", "加宽") } }) {
            lines.edit();
            lines.setValue(QStringLiteral("ProductNO"), QLatin1String(model));
            lines.setValue(QStringLiteral("Type"), QString());
            lines.post();
            EXPECT_EQ(lines.asInt(QStringLiteral("P_ID")), product) << model;
        }
        form->runTool(QStringLiteral("bbCancel"));
    }
    EXPECT_EQ(prompter.pending(), 0);
}

// Each bill that links typed models, lines typed without 单位, 单价 and
// 类型: a model that names one product fills them from it as soon as it is
// typed (the bought receipt at the product's cost price; 类型 where
// 产品类型 lists the product's category, which D400's 运动系列 is not);
// one that names two fills them when the 规格 typed after it settles the
// product, at the line's post; one that names none leaves them empty.
TEST_F(TypedModelTest, ALinkedLineTakesTheProductsUnitPriceAndTypeWhereItHasNone)
{
    grantModules(310, { 911 });
    conn().exec(QStringLiteral("UPDATE Product SET CostPrice = 21 WHERE ProductNO = 'C300' AND Spec = '加宽'"));
    const struct {
        const char* window;
        std::function<framework::TfrmBase2*(core::TDM&)> make;
        bool cost;
    } windows[] = {
        { "销售订单", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmOrder(d); }, false },
        { "发货单", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmSale(d); }, false },
        { "直接发货单", [](core::TDM& d) -> framework::TfrmBase2* { return new sales::TfrmSaleCK(d); }, false },
        { "生产指令单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMake(d); }, false },
        { "产品入库单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmProductIn(d); }, false },
        { "产品采购入库单", [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmProductInWG(d); }, true },
    };
    // model, 规格 typed after it; 单位, (sale, cost) 单价 and 类型 once typed, once posted.
    const struct {
        const char* model;
        const char* spec;
        const char* unitTyped;
        double priceTyped, costTyped;
        double pricePosted, costPosted;
        const char* typeTyped;
        const char* typePosted;
    } typed[] = {
        { "A100", "", "双", 25, 20, 25, 20, "男鞋", "男鞋" },
        { "C300", "加宽", "", 0, 0, 42, 21, "", "男鞋" },
        { "Z900", "", "", 0, 0, 0, 0, "", "" },
        { "D400", "", "双", 50, 20, 50, 20, "", "" },
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.window);
        const std::unique_ptr<framework::TfrmBase2> form = newBill(w.make);
        ASSERT_TRUE(form);
        db::Dataset& lines = form->AdoItem;
        const bool unit = lines.hasField(QStringLiteral("Unit")), priced = lines.hasField(QStringLiteral("Price"));
        ASSERT_TRUE(lines.hasField(QStringLiteral("Type")));
        for (const auto& t : typed) {
            SCOPED_TRACE(t.model);
            lines.append();
            lines.setValue(QStringLiteral("ProductNO"), QLatin1String(t.model));
            if (unit)
                EXPECT_EQ(lines.asString(QStringLiteral("Unit")), QString::fromUtf8(t.unitTyped));
            if (priced)
                EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("Price")), w.cost ? t.costTyped : t.priceTyped);
            EXPECT_EQ(lines.asString(QStringLiteral("Type")), QString::fromUtf8(t.typeTyped));
            lines.setValue(QStringLiteral("Spec"), QString::fromUtf8(t.spec));
            lines.setValue(QStringLiteral("Qty"), 2.0);
            lines.post();
            if (unit)
                EXPECT_EQ(lines.asString(QStringLiteral("Unit")), t.pricePosted == 0 ? QString() : QStringLiteral("双"));
            if (priced)
                EXPECT_DOUBLE_EQ(lines.asFloat(QStringLiteral("Price")), w.cost ? t.costPosted : t.pricePosted);
            EXPECT_EQ(lines.asString(QStringLiteral("Type")), QString::fromUtf8(t.typePosted));
        }
        form->runTool(QStringLiteral("bbCancel"));
    }
    EXPECT_EQ(prompter.pending(), 0);
}

// 销售订单: A100 typed with its quantity alone saves, the line taking its
// product's 类型, 单位 and 单价; D400, whose category 产品类型 does not
// list, still stops on the empty 类型.
TEST_F(TypedModelTest, AnOrderLineTypedByItsModelAloneSaves)
{
    sales::TfrmOrder order(dm());
    order.open();
    for (const char* model : { "A100", "D400" }) {
        SCOPED_TRACE(model);
        ASSERT_TRUE(order.runTool(QStringLiteral("bbAddList")));
        order.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南"));
        ASSERT_TRUE(order.runTool(QStringLiteral("bbAdd")));
        order.AdoItem.setValue(QStringLiteral("ProductNO"), QLatin1String(model));
        order.AdoItem.setValue(QStringLiteral("Qty"), 10.0);
        if (QLatin1String(model) == QLatin1String("D400"))
            prompter.expectMessage(QStringLiteral("[类型]不能为空，请先输入！"));
        ASSERT_TRUE(order.runTool(QStringLiteral("bbSave")));
        EXPECT_EQ(prompter.pending(), 0) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_TRUE(order.editing());
    order.runTool(QStringLiteral("bbCancel"));
    const auto rows = conn().rows(QStringLiteral("SELECT ProductNO AS m, Type AS t, Unit AS u, Price AS p, P_ID AS i FROM Order_Item"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front().value(QStringLiteral("m")).toString(), QStringLiteral("A100"));
    EXPECT_EQ(rows.front().value(QStringLiteral("t")).toString(), QStringLiteral("男鞋"));
    EXPECT_EQ(rows.front().value(QStringLiteral("u")).toString(), QStringLiteral("双"));
    EXPECT_DOUBLE_EQ(rows.front().value(QStringLiteral("p")).toDouble(), 25);
    EXPECT_EQ(rows.front().value(QStringLiteral("i")).toInt(), product("A100", "标准"));
}

// A line picked from an order line of A100 in a bill whose line model is
// typed (产品采购计划's lines, 生产指令单's 汇总 line, 投产库存调整's
// increase line), its 型号 typed over in the cell, with 取价 off and on
// (the product finder offering no B200 to the customer): B200 takes B200's
// product, Z900 (no product) none. The line is stored so, its receipt
// (产品采购入库单, 产品入库单) takes the same, and 产品库存查询 counts the
// pairs under what the bill shows; the books of the sources hold.
TEST_F(TypedModelTest, AModelTypedOverAPickedLineTakesTheProductItNames)
{
    grantModules(320, { production::TfrmMakeAllot::ModuleNo, 911 });
    conn().exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '鞋材厂', 'XCC', 0)"));
    dm().sys.isGetHZ = true;
    const int a100 = product("A100", "标准"), b200 = product("B200", "加宽");
    const struct {
        const char* bill;
        double qty;
        std::function<framework::TfrmBase2*(core::TDM&)> make;
        const char* pick;
        std::function<void(framework::TfrmBase2&)> fill;   // what else the bill wants
        // The receipt of the bill's line; none: the line leads into no stock.
        std::function<production::TfrmProductInBill*(core::TDM&)> receipt;
    } bills[] = {
        { "产品采购计划", 100, [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMakeWG(d); }, "bbGetMX",
          [](framework::TfrmBase2& f) { f.AdoMaster.setValue(QStringLiteral("ProviderName"), QStringLiteral("鞋材厂")); },
          [](core::TDM& d) -> production::TfrmProductInBill* { return new production::TfrmProductInWG(d); } },
        { "生产指令单 汇总", 150, [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMake(d); }, "bbGetHZ", {},
          [](core::TDM& d) -> production::TfrmProductInBill* { return new production::TfrmProductIn(d); } },
        { "投产库存调整", 60, [](core::TDM& d) -> framework::TfrmBase2* { return new production::TfrmMakeAllot(d); }, "bbSelect",
          [](framework::TfrmBase2& f) {
              f.AdoItem.edit();
              f.AdoItem.setValue(QStringLiteral("Qty"), 60.0);
              f.AdoItem.post();
          },
          {} },
    };
    const struct {
        const char* model;
        int product;
    } typed[] = { { "B200", b200 }, { "Z900", 0 } };
    for (const auto& b : bills)
        for (const bool getPrice : { false, true })
            for (const auto& t : typed) {
                SCOPED_TRACE(std::string(b.bill) + (getPrice ? " 取价 " : " ") + t.model);
                for (const char* table : { "Order_Master", "Order_Item", "Make_Master", "Make_Item", "Make_Detail", "MakeAllot_Item",
                                           "MakeAllot_Detail", "ProductWGIn_Master", "ProductWGIn_Item", "ProductWGIn_Detail" })
                    conn().exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
                insertOrder(QStringLiteral("O1"), QStringLiteral("D240305-001"), 1, { { "A100", b.qty, 25 } }, 1);
                conn().exec(QStringLiteral("UPDATE Order_Item SET P_ID = :p"), { { QStringLiteral("p"), a100 } });
                dm().sys.isGetPrice = getPrice;
                {
                    const std::unique_ptr<framework::TfrmBase2> bill(b.make(dm()));
                    openBill(*bill);
                    ASSERT_TRUE(bill->runTool(QStringLiteral("bbAddList")));
                    pickEverything(production::TfrmGetOrderToProduce::DateBox);
                    ASSERT_TRUE(bill->runTool(QLatin1String(b.pick)));
                    ASSERT_EQ(bill->AdoItem.recordCount(), 1);
                    ASSERT_EQ(bill->AdoItem.asInt(QStringLiteral("P_ID")), a100);
                    bill->AdoItem.edit();
                    bill->AdoItem.setValue(QStringLiteral("ProductNO"), QLatin1String(t.model));
                    bill->AdoItem.post();
                    if (b.fill)
                        b.fill(*bill);
                    saveAndAudit(*bill, b.bill);
                }
                if (b.receipt) {
                    const std::unique_ptr<production::TfrmProductInBill> receipt(b.receipt(dm()));
                    receipt->open();
                    ASSERT_TRUE(receipt->runTool(QStringLiteral("bbAddList")));
                    receipt->AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("1"));
                    pickEverything(production::TfrmGetReceiptSource::DateBox);
                    ASSERT_TRUE(receipt->runTool(QStringLiteral("bbGet")));
                    ASSERT_EQ(receipt->AdoItem.recordCount(), 1);
                    saveAndAudit(*receipt, "receipt");
                }
                const QMap<QString, int> stored{ { QLatin1String(t.model), t.product } };
                EXPECT_EQ(linked(QStringLiteral("Make_Item")), stored);
                EXPECT_EQ(linked(QStringLiteral("ProductWGIn_Item")), (b.receipt ? stored : QMap<QString, int>()));
                using Rows = QList<std::tuple<QString, int, double>>;
                EXPECT_EQ(stockRows(), b.receipt ? (Rows{ { QLatin1String(t.model), t.product, b.qty } }) : Rows());
                EXPECT_EQ(testsupport::LinesWhoseProductAndModelDisagree(conn()), QStringList());
                EXPECT_EQ(testsupport::RowsNamingMissingSources(conn()), QStringList());
                EXPECT_EQ(testsupport::OpenSizesOffTheirQuantity(conn()), QStringList());
                for (const char* lines : { "Make", "Sale", "MakeAllot" })
                    expectSharesAddUp(QLatin1String(lines) + QStringLiteral("_Item"), QLatin1String(lines) + QStringLiteral("_Detail"));
                EXPECT_EQ(prompter.pending(), 0);
            }
}

// Order D: A100 typed (its one product) 40 pairs at 25, Z900 typed (no
// product) 20 pairs at 30; both produced, received whole into 成品一仓 and
// delivered in part (18 and 5; deliveries choose no depot).
TEST_F(TypedModelTest, TypedModelsOfAnOrderCountThroughProductionReceiptAndDelivery)
{
    const int a100 = product("A100", "标准");
    {
        sales::TfrmOrder order(dm());
        order.open();
        ASSERT_TRUE(order.runTool(QStringLiteral("bbAddList")));
        order.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南"));
        for (const auto& [model, qty, price] : { std::tuple{ "A100", 40.0, 25.0 }, std::tuple{ "Z900", 20.0, 30.0 } }) {
            ASSERT_TRUE(order.runTool(QStringLiteral("bbAdd")));
            order.AdoItem.setValue(QStringLiteral("ProductNO"), QLatin1String(model));
            order.AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
            order.AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
            order.AdoItem.setValue(QStringLiteral("Qty"), qty);
            order.AdoItem.setValue(QStringLiteral("Price"), price);
        }
        saveAndAudit(order, "order");
    }
    {
        production::TfrmMake make(dm());
        make.open();
        ASSERT_TRUE(make.runTool(QStringLiteral("bbAddList")));
        pickEverything(production::TfrmGetOrderToProduce::DateBox);
        ASSERT_TRUE(make.runTool(QStringLiteral("bbGetMX")));
        ASSERT_EQ(make.AdoItem.recordCount(), 2);
        saveAndAudit(make, "production");
    }
    {
        production::TfrmProductIn receipt(dm());
        receipt.open();
        ASSERT_TRUE(receipt.runTool(QStringLiteral("bbAddList")));
        receipt.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("1"));
        pickEverything(production::TfrmGetReceiptSource::DateBox);
        ASSERT_TRUE(receipt.runTool(QStringLiteral("bbGet")));
        ASSERT_EQ(receipt.AdoItem.recordCount(), 2);
        saveAndAudit(receipt, "receipt");
    }
    {
        sales::TfrmSale note(dm());
        note.open();
        ASSERT_TRUE(note.runTool(QStringLiteral("bbAddList")));
        if (note.AdoMaster.asString(QStringLiteral("BillNO")).isEmpty())
            note.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F1"));
        pickEverything(sales::TfrmGetOrder::DateBox);
        ASSERT_TRUE(note.runTool(QStringLiteral("bbGetMX")));
        ASSERT_EQ(note.AdoItem.recordCount(), 2);
        for (const auto& [model, qty] : { std::pair{ "A100", 18.0 }, std::pair{ "Z900", 5.0 } }) {
            ASSERT_TRUE(note.AdoItem.locate(QStringLiteral("ProductNO"), QLatin1String(model)));
            note.AdoItem.edit();
            note.AdoItem.setValue(QStringLiteral("Qty"), qty);
            note.AdoItem.post();
        }
        saveAndAudit(note, "delivery");
    }
    const QMap<QString, int> links{ { QStringLiteral("A100"), a100 }, { QStringLiteral("Z900"), 0 } };
    for (const char* table : { "Order_Item", "Make_Item", "ProductWGIn_Item", "Sale_Item" })
        EXPECT_EQ(linked(QLatin1String(table)), links) << table;

    // 产品库存查询 over every depot, then 成品一仓 alone: model -> total and depot columns.
    const QString depot1 = QStringLiteral("成品一仓"), none = QString::fromUtf8(production::NoDepotName);
    for (const QString& depot : { QString(), QStringLiteral("1") }) {
        SCOPED_TRACE(depot.toStdString());
        TfrmProductStock s(dm());
        s.open();
        framework::setFilterValue(s.filters, QLatin1String(TfrmProductStock::DepotBox), depot);
        framework::setFilterValue(s.filters, QLatin1String(TfrmProductStock::PerDepotBox), depot.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
        s.bbFindClick();
        s.AdoItem.fetchAll();
        QMap<QString, QMap<QString, double>> rows;
        QMap<QString, int> products;
        for (s.AdoItem.first(); !s.AdoItem.eof(); s.AdoItem.next()) {
            const QString model = s.AdoItem.asString(QStringLiteral("ProductNO"));
            products[model] = s.AdoItem.asInt(QStringLiteral("P_ID"));
            rows[model][QStringLiteral("总数")] = s.AdoItem.asFloat(QStringLiteral("StockQty"));
            for (int n = 1; n <= s.DepotColumns.size(); ++n)
                rows[model][s.DepotColumns.at(n - 1).second] = s.AdoItem.asFloat(QStringLiteral("QTY%1").arg(n));
        }
        EXPECT_EQ(products, links);
        if (depot.isEmpty()) {
            EXPECT_EQ(rows.value(QStringLiteral("A100")), (QMap<QString, double>{ { QStringLiteral("总数"), 22 }, { depot1, 40 }, { none, -18 } }));
            EXPECT_EQ(rows.value(QStringLiteral("Z900")), (QMap<QString, double>{ { QStringLiteral("总数"), 15 }, { depot1, 20 }, { none, -5 } }));
        } else {
            EXPECT_EQ(rows.value(QStringLiteral("A100")), (QMap<QString, double>{ { QStringLiteral("总数"), 40 } }));
            EXPECT_EQ(rows.value(QStringLiteral("Z900")), (QMap<QString, double>{ { QStringLiteral("总数"), 20 } }));
        }
    }

    // Both books of 产品出入库明细, every depot: model -> (pairs, amount;
    // the amount of deliveries only), and with a model filter the typed
    // model alone.
    TfrmProductStockMX mx(dm());
    mx.open();
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DateFrom), QStringLiteral("2024-03-01"));
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DepotBox), {});
    using Book = QMap<QString, QPair<double, double>>;
    const auto book = [&mx](int page) {
        mx.RzPageControl1Change(page);
        mx.bbFindClick();
        db::Dataset& ds = mx.page(page);
        ds.fetchAll();
        Book out;
        for (ds.first(); !ds.eof(); ds.next()) {
            auto& row = out[ds.asString(QStringLiteral("ProductNO"))];
            row.first += ds.asFloat(QStringLiteral("Qty"));
            row.second += page == 1 ? ds.asFloat(QStringLiteral("Money")) : 0;
        }
        return out;
    };
    EXPECT_EQ(book(0), (Book{ { QStringLiteral("A100"), { 40, 0 } }, { QStringLiteral("Z900"), { 20, 0 } } }));
    EXPECT_EQ(book(1), (Book{ { QStringLiteral("A100"), { 18, 450 } }, { QStringLiteral("Z900"), { 5, 150 } } }));
    framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::ProductNOFilter), QStringLiteral("z9"));
    EXPECT_EQ(book(0), (Book{ { QStringLiteral("Z900"), { 20, 0 } } }));
    EXPECT_EQ(book(1), (Book{ { QStringLiteral("Z900"), { 5, 150 } } }));
    EXPECT_EQ(prompter.pending(), 0);
}

// A new site as its README steps say: the first product category made
// (the products of before under "[00]未命名类别"), N500 made in 产品资料
// under it; an order types N500 with the 类型 女鞋 of 产品类型, and
// production, receipt and delivery take it through their pickers; a
// customer returns a pair. Every line names the product, and the stock is
// one row.
TEST_F(TypedModelTest, OnANewSiteATypedModelLinksFromTheOrderToTheReturn)
{
    conn().exec(QStringLiteral("UPDATE Product SET TypeID = NULL"));
    conn().exec(QStringLiteral("DELETE FROM ProductType"));
    conn().exec(QStringLiteral("INSERT INTO ProductType (TypeNO, TypeName, ParentID) VALUES ('01', '女鞋', 0)"));
    grantModules(400, { masterdata::TfrmProduct(dm()).Tag(), sales::TfrmReSale::ModuleNo });
    {
        masterdata::TfrmProduct products(dm());
        products.FormCreate();
        products.FormShow();
        products.FormActivate();
        ASSERT_EQ(products.treeNodes.size(), 2);
        ASSERT_EQ(products.treeNodes[1].text, QStringLiteral("[00]未命名类别"));
        products.selectNode({ 0 });
        ASSERT_TRUE(products.runTool(QStringLiteral("bbAdd")));
        products.AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("N500"));
        products.AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
        ASSERT_TRUE(products.runTool(QStringLiteral("bbSave")));
        ASSERT_EQ(prompter.pending(), 0) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
    }
    const int n500 = product("N500", "");
    ASSERT_NE(n500, 0);
    {
        sales::TfrmOrder order(dm());
        order.open();
        ASSERT_TRUE(order.runTool(QStringLiteral("bbAddList")));
        order.AdoMaster.setValue(QStringLiteral("Customer"), QStringLiteral("华南"));
        ASSERT_TRUE(order.runTool(QStringLiteral("bbAdd")));
        order.AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("N500"));
        order.AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("女鞋"));
        order.AdoItem.setValue(QStringLiteral("Unit"), QStringLiteral("双"));
        order.AdoItem.setValue(QStringLiteral("Qty"), 10.0);
        order.AdoItem.setValue(QStringLiteral("Price"), 60.0);
        saveAndAudit(order, "order");
    }
    {
        production::TfrmMake make(dm());
        make.open();
        ASSERT_TRUE(make.runTool(QStringLiteral("bbAddList")));
        pickEverything(production::TfrmGetOrderToProduce::DateBox);
        ASSERT_TRUE(make.runTool(QStringLiteral("bbGetMX")));
        ASSERT_EQ(make.AdoItem.recordCount(), 1);
        saveAndAudit(make, "production");
    }
    {
        production::TfrmProductIn receipt(dm());
        receipt.open();
        ASSERT_TRUE(receipt.runTool(QStringLiteral("bbAddList")));
        receipt.AdoMaster.setValue(QStringLiteral("DepotNO"), QStringLiteral("1"));
        pickEverything(production::TfrmGetReceiptSource::DateBox);
        ASSERT_TRUE(receipt.runTool(QStringLiteral("bbGet")));
        ASSERT_EQ(receipt.AdoItem.recordCount(), 1);
        saveAndAudit(receipt, "receipt");
    }
    {
        sales::TfrmSale note(dm());
        note.open();
        ASSERT_TRUE(note.runTool(QStringLiteral("bbAddList")));
        if (note.AdoMaster.asString(QStringLiteral("BillNO")).isEmpty())
            note.AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F1"));
        pickEverything(sales::TfrmGetOrder::DateBox);
        ASSERT_TRUE(note.runTool(QStringLiteral("bbGetMX")));
        ASSERT_EQ(note.AdoItem.recordCount(), 1);
        note.AdoItem.edit();
        note.AdoItem.setValue(QStringLiteral("Qty"), 4.0);
        note.AdoItem.post();
        saveAndAudit(note, "delivery");
    }
    {
        sales::TfrmReSale returns(dm());
        returns.open();
        ASSERT_TRUE(returns.runTool(QStringLiteral("bbAdd")));
        returns.AdoItem.setValue(QStringLiteral("CustomerNO"), 1);
        returns.AdoItem.setValue(QStringLiteral("ProductNO"), QStringLiteral("N500"));
        returns.AdoItem.setValue(QStringLiteral("Type"), QStringLiteral("女鞋"));
        returns.AdoItem.setValue(QStringLiteral("Qty"), 1.0);
        returns.AdoItem.post();
        ASSERT_TRUE(returns.runTool(QStringLiteral("bbSave")));
        ASSERT_TRUE(returns.runTool(QStringLiteral("bbRefresh")));
        ASSERT_EQ(returns.AdoItem.recordCount(), 1);
        returns.DBGrid1MouseDown(1);
        returns.DBGrid1MouseUp(1);
        prompter.expectDialog(QStringLiteral("ChooseDlg"), [](core::DialogForm&) { return true; });
        ASSERT_TRUE(returns.runTool(QStringLiteral("bbCheckup")));
        ASSERT_EQ(conn().scalar(QStringLiteral("SELECT COUNT(*) FROM ReSale WHERE State = 1")).toInt(), 1);
    }
    for (const char* table : { "Order_Item", "Make_Item", "ProductWGIn_Item", "Sale_Item" })
        EXPECT_EQ(linked(QLatin1String(table)), (QMap<QString, int>{ { QStringLiteral("N500"), n500 } })) << table;
    EXPECT_EQ(stockRows(), (QList<std::tuple<QString, int, double>>{ { QStringLiteral("N500"), n500, 7.0 } }));
    EXPECT_EQ(prompter.pending(), 0);
}

// C300 typed where it names both its products (标准 and 加宽): received 6
// and delivered 2 on the typed row; a customer returns one pair. A return
// that names neither counts on the typed row too (one row of 5); one whose
// 规格 names one product still goes to that product.
TEST_F(TypedModelTest, AReturnThatNamesNoSingleProductCountsOnTheTypedRow)
{
    const int standard = product("C300", "标准");
    db::Connection& c = conn();
    c.exec(QStringLiteral("INSERT INTO ProductWGIn_Master (ListNO, BillNO, BillType, State, DepotNO, Create_Date) "
                          "VALUES ('R1', 'R1', 'A', 1, '1', '2024-03-01 00:00:00')"));
    c.exec(QStringLiteral("INSERT INTO ProductWGIn_Item (ListNO, ProductNO, Type, Unit, Qty, Price) VALUES ('R1', 'C300', '男鞋', '双', 6, 20)"));
    c.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Create_Date) "
                          "VALUES ('S1', 'S1', 1, 1, '华南鞋业', '2024-03-02 00:00:00')"));
    c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Type, Unit, Qty, Price) VALUES ('S1', 'C300', '男鞋', '双', 2, 40)"));
    using Rows = QList<std::tuple<QString, int, double>>;
    const struct {
        const char* spec;
        Rows rows;
    } cases[] = {
        { "", Rows{ { QStringLiteral("C300"), 0, 5.0 } } },
        { "标准", Rows{ { QStringLiteral("C300"), 0, 4.0 }, { QStringLiteral("C300"), standard, 1.0 } } },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.spec);
        c.exec(QStringLiteral("DELETE FROM ReSale"));
        c.exec(QStringLiteral("INSERT INTO ReSale (State, Create_Date, CustomerNO, Customer, ProductNO, Type, Spec, Unit, Qty, Price)"
                              " VALUES (1, '2024-03-03 00:00:00', 1, '华南鞋业', 'C300', '男鞋', :s, '双', 1, 40)"),
               { { QStringLiteral("s"), QString::fromUtf8(k.spec) } });
        EXPECT_EQ(stockRows(), k.rows);
    }
}

// N500 is one product, 男鞋 / 规格 标准. Received 6 and delivered 2 typed
// N500 / 男鞋 / 宽 (unlinked, as the link leaves them: 宽 contradicts the
// product), and a customer returns one pair. A return whose texts
// contradict the product (its 规格, or its 类型) counts on the typed row
// (6 - 2 + 1 = 5), by the link's own test; one that names 标准, or no 规格,
// goes to the product (typed row 4, product 1).
TEST_F(TypedModelTest, AReturnWhoseTextsContradictItsModelsOneProductCountsOnTheTypedRow)
{
    db::Connection& c = conn();
    c.exec(QStringLiteral("INSERT INTO Product (ProductNO, Spec, Unit, Price, CostPrice, TypeID) "
                          "SELECT 'N500', '标准', '双', 40, 20, TypeID FROM ProductType WHERE TypeNO = '01'"));
    const int n500 = product("N500", "标准");
    c.exec(QStringLiteral("INSERT INTO ProductWGIn_Master (ListNO, BillNO, BillType, State, DepotNO, Create_Date) "
                          "VALUES ('R1', 'R1', 'A', 1, '1', '2024-03-01 00:00:00')"));
    c.exec(QStringLiteral("INSERT INTO ProductWGIn_Item (ListNO, ProductNO, Type, Spec, Unit, Qty, Price)"
                          " VALUES ('R1', 'N500', '男鞋', '宽', '双', 6, 20)"));
    c.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Create_Date) "
                          "VALUES ('S1', 'S1', 1, 1, '华南鞋业', '2024-03-02 00:00:00')"));
    c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Type, Spec, Unit, Qty, Price) VALUES ('S1', 'N500', '男鞋', '宽', '双', 2, 40)"));
    // The in-book of 产品出入库明细, every depot: P_ID -> pairs.
    const auto inBook = [this] {
        TfrmProductStockMX mx(dm());
        mx.open();
        framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DateFrom), QStringLiteral("2024-03-01"));
        framework::setFilterValue(mx.filters, QLatin1String(TfrmProductStockMX::DepotBox), {});
        mx.RzPageControl1Change(0);
        mx.bbFindClick();
        db::Dataset& ds = mx.page(0);
        ds.fetchAll();
        QMap<int, double> out;
        for (ds.first(); !ds.eof(); ds.next())
            out[ds.asInt(QStringLiteral("P_ID"))] += ds.asFloat(QStringLiteral("Qty"));
        return out;
    };
    using Rows = QList<std::tuple<QString, int, double>>;
    const Rows typed{ { QStringLiteral("N500"), 0, 5.0 } };
    const Rows named{ { QStringLiteral("N500"), 0, 4.0 }, { QStringLiteral("N500"), n500, 1.0 } };
    const QMap<int, double> typedIn{ { 0, 7.0 } }, namedIn{ { 0, 6.0 }, { n500, 1.0 } };
    const struct {
        const char* type;
        const char* spec;
        Rows rows;
        QMap<int, double> in;
    } cases[] = {
        { "男鞋", "宽", typed, typedIn },
        { "女鞋", "", typed, typedIn },
        { "男鞋", "标准", named, namedIn },
        { "男鞋", "", named, namedIn },
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.type) + " " + k.spec);
        c.exec(QStringLiteral("DELETE FROM ReSale"));
        c.exec(QStringLiteral("INSERT INTO ReSale (State, Create_Date, CustomerNO, Customer, ProductNO, Type, Spec, Unit, Qty, Price)"
                              " VALUES (1, '2024-03-03 00:00:00', 1, '华南鞋业', 'N500', :t, :s, '双', 1, 40)"),
               { { QStringLiteral("t"), QString::fromUtf8(k.type) }, { QStringLiteral("s"), QString::fromUtf8(k.spec) } });
        EXPECT_EQ(stockRows(), k.rows);
        EXPECT_EQ(inBook(), k.in);
    }
}

// A database whose lines were typed before lines were linked: receipts of
// A100 and D400 typed, A100 delivered typed, a delivery of A100 picked with
// its product, and lines no product fits (two of C300, none of Z900). The
// upgrade links the typed lines to their product, leaves the rest, and
// does not run again; the stock is one row per product.
TEST_F(TypedModelTest, TheUpgradeLinksLinesTypedBeforeOnce)
{
    const int a100 = product("A100", "标准"), d400 = product("D400", "");
    db::Connection& c = conn();
    c.exec(QStringLiteral("INSERT INTO ProductWGIn_Master (ListNO, BillNO, BillType, State, DepotNO, Create_Date) "
                          "VALUES ('R1', 'R1', 'A', 1, '1', '2024-02-01 00:00:00')"));
    c.exec(QStringLiteral("INSERT INTO ProductWGIn_Item (ListNO, ProductNO, Type, Spec, Qty, Price) VALUES "
                          "('R1', 'A100', '男鞋', NULL, 30, 20), ('R1', ' D400 ', '女鞋', '宽', 12, 20), "
                          "('R1', 'C300', '男鞋', '', 8, 20), ('R1', 'Z900', NULL, NULL, 5, 20)"));
    c.exec(QStringLiteral("INSERT INTO Sale_Master (ListNO, BillNO, State, CustomerNO, Customer, Create_Date) "
                          "VALUES ('S1', 'S1', 1, 1, '华南鞋业', '2024-02-10 00:00:00')"));
    c.exec(QStringLiteral("INSERT INTO Sale_Item (ListNO, ProductNO, Type, Spec, Qty, Price, P_ID) VALUES "
                          "('S1', 'A100', '', '标准', 10, 25, NULL), ('S1', 'A100', '男鞋', '', 3, 25, 0), "
                          "('S1', 'A100', '', '', 2, 25, :b200)"),
           { { QStringLiteral("b200"), product("B200", "加宽") } });
    const auto pids = [&c](const char* table) {
        QList<int> out;
        for (const auto& r : c.rows(QStringLiteral("SELECT COALESCE(P_ID, 0) AS p FROM %1 ORDER BY ID").arg(QLatin1String(table))))
            out << r.value(QStringLiteral("p")).toInt();
        return out;
    };
    app::upgradeDatabaseData(c);
    EXPECT_EQ(pids("ProductWGIn_Item"), (QList<int>{ a100, d400, 0, 0 }));
    EXPECT_EQ(pids("Sale_Item"), (QList<int>{ a100, a100, product("B200", "加宽") }));
    EXPECT_EQ(stockRows(),
              (QList<std::tuple<QString, int, double>>{ { QStringLiteral("A100"), a100, 17.0 },
                                                        { QStringLiteral("B200"), product("B200", "加宽"), -2.0 },
                                                        { QStringLiteral("C300"), 0, 8.0 },
                                                        { QStringLiteral("D400"), d400, 12.0 },
                                                        { QStringLiteral("Z900"), 0, 5.0 } }));

    // Done once: a line typed since and left unlinked stays as it is.
    c.exec(QStringLiteral("UPDATE ProductWGIn_Item SET P_ID = NULL WHERE ProductNO = 'A100'"));
    app::upgradeDatabaseData(c);
    EXPECT_EQ(pids("ProductWGIn_Item"), (QList<int>{ 0, d400, 0, 0 }));
}

// The upgrade links all the lines of a table at once: each line still goes
// by its own texts, as it would alone. C300 has two products (标准, 加宽).
TEST_F(TypedModelTest, TheUpgradeLinksEachLineByItsOwnTexts)
{
    const int standard = product("C300", "标准"), wide = product("C300", "加宽"), a100 = product("A100", "标准");
    db::Connection& c = conn();
    const struct {
        const char* table;
        const char* model;
        QVariant type, spec;
        QVariant pid;   // as stored
        int linked;
    } lines[] = {
        { "ProductWGIn_Item", "C300", QStringLiteral("男鞋"), QStringLiteral("标准"), {}, standard },
        { "ProductWGIn_Item", "C300", QStringLiteral("男鞋"), {}, {}, 0 },              // names both
        { "ProductWGIn_Item", "C300", QStringLiteral("男鞋"), QString(""), {}, 0 },     // names both
        { "ProductWGIn_Item", "C300", {}, QStringLiteral("加宽"), {}, wide },
        { "ProductWGIn_Item", "C300 ", QStringLiteral("男鞋"), QStringLiteral("加宽"), {}, wide },
        { "ProductWGIn_Item", "c300", QStringLiteral("男鞋"), QStringLiteral("标准"), {}, 0 },   // no such model
        { "ProductWGIn_Item", "C300", QStringLiteral("男鞋"), QStringLiteral("标准"), a100, a100 },   // chosen before
        { "ProductWGIn_Item", "C300", QStringLiteral("男鞋"), QStringLiteral("宽楦"), {}, 0 },   // names neither
        { "Order_Item", "C300", QStringLiteral("男鞋"), QStringLiteral("加宽"), {}, wide },
        { "Order_Item", "C300", QStringLiteral("男鞋"), {}, 0, 0 },
        { "Order_Item", "A100", {}, {}, 0, a100 },
    };
    int n = 0;   // each line's Qty tells it apart
    for (const auto& l : lines)
        c.exec(QStringLiteral("INSERT INTO %1 (ListNO, ProductNO, Type, Spec, P_ID, Qty) VALUES ('X1', :m, :t, :s, :p, :q)")
                   .arg(QLatin1String(l.table)),
               { { QStringLiteral("m"), QString::fromUtf8(l.model) },
                 { QStringLiteral("t"), l.type },
                 { QStringLiteral("s"), l.spec },
                 { QStringLiteral("p"), l.pid },
                 { QStringLiteral("q"), ++n } });
    EXPECT_EQ(framework::LinkStoredTypedModels(c), 5);
    QList<int> got, expected;
    for (const char* table : { "ProductWGIn_Item", "Order_Item" }) {
        for (const auto& r : c.rows(QStringLiteral("SELECT COALESCE(P_ID, 0) AS p FROM %1 ORDER BY Qty").arg(QLatin1String(table))))
            got << r.value(QStringLiteral("p")).toInt();
        for (const auto& l : lines)
            if (QLatin1String(l.table) == QLatin1String(table))
                expected << l.linked;
    }
    EXPECT_EQ(got, expected);
}

} // namespace
