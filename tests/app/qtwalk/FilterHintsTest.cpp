// The filter boxes that tell a clerk what they match, resting the mouse on
// them in the windows the menus open: a name box that matches the search
// code too says so. A box says nothing its filter does not do: the material
// code boxes match one code part as typed, and 物料库存汇总表's name box
// the name alone.

#include "Desktop.h"

#include <QMdiSubWindow>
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
    { "财务管理(&F)", "供应商对账管理", "物料编号", "" },
    { "财务管理(&F)", "客户应收账款", "客户名称", "可输入客户名称或助记码" },
    { "物料管理(&M)", "物料托外追踪", "厂商名称", "可输入供应商名称或助记码" },
    { "物料管理(&M)", "托外成本分析", "厂商名称", "可输入供应商名称或助记码" },
    { "报表(&R)", "物料库存查询", "物料名称", "可输入物料名称或助记码" },
    { "报表(&R)", "物料库存明细", "物料名称", "可输入物料名称或顺序码" },
    { "报表(&R)", "物料库存明细", "物料编号", "" },
    { "报表(&R)", "物料库存汇总表", "物料名称", "" },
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
