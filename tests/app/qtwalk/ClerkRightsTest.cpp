// What a clerk may do, seen through the main window: the menu shows only the
// windows his role opens; the bills he opens have no audit buttons; and the
// depots and workshops he has not been given are neither offered by the
// pickers and header lists nor shown by the bill lists and queries. The
// manager, holding the same windows with every right and every depot and
// workshop, is the comparison.

#include "SiteData.h"

#include "core/DataModule.h"
#include "core/ui/Main.h"
#include "framework/Base2.h"
#include "framework/FBase1.h"
#include "materials/GoodsIN.h"
#include "materials/GoodsStock.h"
#include "production/MakeWs.h"

#include <QAction>
#include <QMdiSubWindow>
#include <gtest/gtest.h>

namespace {

class ClerkRights : public qtwalk::SiteTest {
protected:
    template <class Form>
    Form& open(const char* menu, const char* item)
    {
        QAction* a = qtwalk::menuItem(*main, QString::fromUtf8(menu), QString::fromUtf8(item));
        EXPECT_NE(a, nullptr) << item;
        QMdiSubWindow* sub = qtwalk::openFromMenu(*main, a);
        EXPECT_NE(sub, nullptr) << item;
        Form* form = sub ? sub->widget()->findChild<Form*>() : nullptr;
        EXPECT_NE(form, nullptr) << item;
        return *form;
    }

    static QStringList listed(db::Dataset& ds, const QString& field)
    {
        ds.fetchAll();
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.asString(field);
        out.sort();
        return out;
    }

    static QStringList codes(const QList<QPair<QString, QString>>& pairs)
    {
        QStringList out;
        for (const auto& p : pairs)
            out << p.first;
        return out;
    }
};

struct UserCase {
    QString user;
    bool audits;
    QStringList materialDepots;    // offered and listed
    QStringList planWorkshops;     // offered by the plan header (sections after the first)
    QStringList listedPlans;       // plans of the bill list, by workshop
    int sections;                  // sections of the remainder query
};

} // namespace

TEST_F(ClerkRights, AuditButtonsAndDepotAndWorkshopRestrictionsFollowTheUser)
{
    const UserCase cases[] = {
        { qtwalk::Clerk, false, { "M1" }, { "W2" }, { "W2" }, 1 },
        { qtwalk::Manager, true, { "M1", "M2" }, { "W2", "W3" }, { "W1", "W2", "W3" }, 3 },
    };
    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        logIn(c.user);
        core::TfrmMain& w = mainWindow();

        // Windows outside the role are not in the menu.
        QAction* users = qtwalk::menuItem(w, QStringLiteral("系统(&S)"), QStringLiteral("用户管理"));
        ASSERT_NE(users, nullptr);
        EXPECT_FALSE(users->isVisible());

        for (const auto& [menu, item] : { std::pair{ "销售管理(&S)", "销售订单管理" }, std::pair{ "物料管理(&M)", "物料入库管理" },
                                          std::pair{ "生产管理(&P)", "车间生产计划" } }) {
            SCOPED_TRACE(item);
            framework::TfrmBase2& bill = open<framework::TfrmBase2>(menu, item);
            for (const char* audit : { "bbCheckup", "bbReCheckup" }) {
                EXPECT_EQ(bill.toolState(QLatin1String(audit)).visible, c.audits) << audit;
                if (!c.audits) {
                    EXPECT_FALSE(bill.toolState(QLatin1String(audit)).enabled) << audit;
                }
            }
            EXPECT_TRUE(bill.toolState(QStringLiteral("bbAddList")).enabled);
        }

        auto& receipt = open<materials::TfrmGoodsIN>("物料管理(&M)", "物料入库管理");
        EXPECT_EQ(codes(receipt.Depots), c.materialDepots);
        EXPECT_EQ(listed(receipt.AdoMaster, QStringLiteral("DepotNO")), c.materialDepots);

        auto& plan = open<production::TfrmMakeWs>("生产管理(&P)", "车间生产计划");
        EXPECT_EQ(codes(plan.Workshops), c.planWorkshops);
        EXPECT_EQ(listed(plan.AdoMaster, QStringLiteral("WShopNO")), c.listedPlans);

        auto& stock = open<materials::TfrmGoodsStock>("报表(&R)", "物料库存查询");
        QStringList offered = framework::findFilter(stock.filters, QStringLiteral("DepotNO"))->items;
        offered.removeAll(QString());
        ASSERT_EQ(offered.size(), c.materialDepots.size()) << offered.join(QLatin1Char(',')).toStdString();
        for (int i = 0; i < offered.size(); ++i)
            EXPECT_TRUE(offered.at(i).startsWith(c.materialDepots.at(i))) << offered.at(i).toStdString();

        open<framework::TfrmFBase1>("生产管理(&P)", "投产尾数追踪表");
        ASSERT_TRUE(dm().cdsWorkshop);
        EXPECT_EQ(dm().cdsWorkshop->recordCount(), c.sections);

        prompter.expectMessage(QStringLiteral("真的要退出"), core::Yes);
        EXPECT_TRUE(main->close());
        main.reset();
    }
}
