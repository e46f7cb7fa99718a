// The filter boxes that tell a clerk what they match, resting the mouse on
// them in the windows the menus open: a name box that matches the search
// code too says so, a material code box that takes several codes separated
// by commas says so. A box says nothing its filter does not do: typed and
// run with 查询, it finds what its hint promises.

#include "Desktop.h"

#include "core/DataModule.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QMdiSubWindow>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct HintCase {
    const char* menu;
    const char* item;
    const char* box;     // the filter's caption
    const char* hint;    // empty: none
};

const HintCase kHints[] = {
    { "财务管理(&F)", "客户对账管理", "客户名称", "可输入客户名称或助记码" },
    { "财务管理(&F)", "供应商对账管理", "供应商", "可输入供应商名称或助记码" },
    { "财务管理(&F)", "供应商对账管理", "物料名称", "可输入物料名称或顺序码" },
    { "财务管理(&F)", "供应商对账管理", "物料编号", "可用逗号分隔进行连续输入，例如：31,23,45,9" },
    { "财务管理(&F)", "客户应收账款", "客户名称", "可输入客户名称或助记码" },
    { "物料管理(&M)", "物料托外追踪", "厂商名称", "可输入供应商名称或助记码" },
    { "物料管理(&M)", "托外成本分析", "厂商名称", "可输入供应商名称或助记码" },
    { "报表(&R)", "物料库存查询", "物料名称", "可输入物料名称或助记码" },
    { "报表(&R)", "物料库存明细", "物料名称", "可输入物料名称或顺序码" },
    { "报表(&R)", "物料库存明细", "物料编号", "可用逗号分隔进行连续输入，例如：31,23,45,9" },
    { "报表(&R)", "物料库存汇总表", "物料名称", "可输入物料名称或顺序码" },
    { "报表(&R)", "物料出入库明细", "物料名称", "可输入物料名称或顺序码" },
};

} // namespace

TEST(FilterHints, ANameBoxThatMatchesTheSearchCodeSaysSo)
{
    qtwalk::Desktop d;
    for (const HintCase& c : kHints) {
        const QString item = QString::fromUtf8(c.item);
        d.step(QStringLiteral("%1, %2").arg(item, QString::fromUtf8(c.box)));
        if (!d.window() || d.window()->windowTitle() != item)
            d.open(QString::fromUtf8(c.menu), item);
        ASSERT_NE(d.window(), nullptr) << d.where().toStdString();
        QWidget* box = d.editor(QString::fromUtf8(c.box));
        ASSERT_NE(box, nullptr) << d.where().toStdString();
        EXPECT_EQ(box->toolTip().toStdString(), std::string(c.hint)) << d.where().toStdString();
    }
    d.expectNothingPending();
}

namespace {

// Three materials of one depot, each received once on an audited bill of
// today: A-31 牛皮 (NP), A-23 羊皮 (YP), B-45 鞋带 (XD).
void seedMaterials(qtwalk::Desktop& d)
{
    db::Connection& c = d.db().conn();
    d.db().clock.set(QDateTime(QDate(2024, 12, 12), QTime(10, 0)));
    c.exec(QStringLiteral("INSERT INTO Providers (ProviderNO, ProviderName, Recoll, State) VALUES (1, '供应商甲', 'GYSJ', 0)"));
    c.exec(QStringLiteral("INSERT INTO Depot (DepotNO, Depot, DepotType) VALUES ('01', '材料仓库', '材料仓库')"));
    c.exec(QStringLiteral("INSERT INTO GoodsType (TypeNO, TypeName, ParentID) VALUES ('01', '皮料', 0)"));
    const struct {
        int no;
        const char* code;
        const char* name;
        const char* recoll;
    } goods[] = { { 1, "A-31", "牛皮", "NP" }, { 2, "A-23", "羊皮", "YP" }, { 3, "B-45", "鞋带", "XD" } };
    for (const auto& g : goods) {
        const db::Params p { { QStringLiteral("n"), g.no },
                             { QStringLiteral("c"), QString::fromUtf8(g.code) },
                             { QStringLiteral("m"), QString::fromUtf8(g.name) },
                             { QStringLiteral("r"), QString::fromUtf8(g.recoll) },
                             { QStringLiteral("l"), QStringLiteral("R%1").arg(g.no) },
                             { QStringLiteral("b"), QStringLiteral("RK%1").arg(g.no) },
                             { QStringLiteral("t"), c.bindValue(QDateTime(QDate(2024, 12, 12), QTime(9, 0))) } };
        c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, TypeID, Unit, CostPrice, Recoll, State)"
                              " SELECT :n, :c, :m, TypeID, 'M', 2, :r, 0 FROM GoodsType WHERE TypeNO = '01'"),
               p);
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Master (ListNO, BillNO, BillType, DepotNO, State, ProviderNO, ProviderName, Create_Date)"
                              " VALUES (:l, :b, 1, '01', 1, 1, '供应商甲', :t)"),
               p);
        c.exec(QStringLiteral("INSERT INTO GoodsIN_Item (ListNO, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, Price) VALUES (:l, :n, :c, :m, 'M', 5, 2)"),
               p);
    }
}

struct FindCase {
    const char* item;
    const char* box;
    const char* typed;
    const char* found;   // the material codes listed, in code order
};

const FindCase kFinds[] = {
    { "物料库存明细", "物料编号", "31", "A-31" },
    { "物料库存明细", "物料编号", "31,23", "A-23 A-31" },
    { "物料库存明细", "物料编号", "31，45", "A-31 B-45" },
    { "物料库存明细", "物料编号", " 23 , 45 ", "A-23 B-45" },
    { "物料库存明细", "物料编号", "31,99", "A-31" },
    { "供应商对账管理", "物料编号", "31", "A-31" },
    { "供应商对账管理", "物料编号", "31,23", "A-23 A-31" },
    { "供应商对账管理", "物料编号", "31，45", "A-31 B-45" },
    { "供应商对账管理", "物料编号", " 23 , 45 ", "A-23 B-45" },
    { "物料库存汇总表", "物料名称", "牛皮", "A-31" },
    { "物料库存汇总表", "物料名称", "xd", "B-45" },
    { "物料库存汇总表", "物料名称", "YP", "A-23" },
    { "物料库存汇总表", "物料名称", "羊", "A-23" },
};

const char* menuOf(const QString& item)
{
    return item == QStringLiteral("供应商对账管理") ? "财务管理(&F)" : "报表(&R)";
}

} // namespace

// Each box typed as its hint says and run with 查询: the rows listed are of
// the materials it names. 供应商对账管理 is read on its line page.
TEST(FilterHints, ABoxFindsWhatItsHintSays)
{
    qtwalk::Desktop d;
    seedMaterials(d);
    for (const FindCase& c : kFinds) {
        const QString item = QString::fromUtf8(c.item);
        d.step(QStringLiteral("%1, %2 \"%3\"").arg(item, QString::fromUtf8(c.box), QString::fromUtf8(c.typed)));
        if (!d.window() || d.window()->windowTitle() != item) {
            if (d.window())
                ASSERT_TRUE(d.close()) << d.where().toStdString();
            d.open(QString::fromUtf8(menuOf(item)), item);
            ASSERT_NE(d.window(), nullptr) << d.where().toStdString();
        }
        const bool byLines = item == QStringLiteral("供应商对账管理");
        if (byLines) {
            auto* pages = d.window()->widget()->findChild<QTabWidget*>(QStringLiteral("RzPageControl1"));
            ASSERT_NE(pages, nullptr);
            QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
            ASSERT_EQ(pages->currentIndex(), 1);
        }
        framework::DBGrid* rows = byLines ? d.grid(QStringLiteral("DBGrid2")) : d.lines();
        ASSERT_NE(rows, nullptr) << d.where().toStdString();
        d.type(QString::fromUtf8(c.box), QString::fromUtf8(c.typed));
        d.click(QStringLiteral("查询"));
        QStringList found;
        for (int r = 0; r < rows->model()->rowCount(); ++r)
            found << d.cell(rows, r, QStringLiteral("GoodsNO_BM"));
        found.sort();
        EXPECT_EQ(found.join(QLatin1Char(' ')).toStdString(), std::string(c.found)) << d.where().toStdString();
    }
    d.expectNothingPending();
}
