// Captions and hints a clerk reads beyond the filter boxes, in the windows
// and dialogs as the menus open them: the frames of 参数设置, the employee
// picker's 选取 button, the output card's 处理方式 in its list, and the
// settlement lines' hint of their double click and Ctrl+T.

#include "Desktop.h"

#include "core/DataModule.h"
#include "core/ui/Main.h"
#include "db/IniFile.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// Clicks a menu item that opens a modal dialog (no window stays open).
void trigger(qtwalk::Desktop& d, const QString& menu, const QString& item)
{
    d.step(QStringLiteral("%1 / %2").arg(menu, item));
    QAction* found = nullptr;
    for (QAction* m : d.main().menuBar()->actions())
        if (m->text() == menu && m->menu())
            for (QAction* a : m->menu()->actions())
                if (a->text() == item)
                    found = a;
    ASSERT_NE(found, nullptr) << d.where().toStdString();
    found->trigger();
    QApplication::processEvents();
}

struct DecimalsGroup {
    int softType;
    const char* caption;
    const char* spins;   // the fields of the spins in the frame, in order
};

const DecimalsGroup kDecimals[] = {
    { 0, "小数位数设置", "QtyPoint MoneyPoint PricePoint QtyPoint_G" },
    { 1, "小数点位数", "QtyPoint MoneyPoint PricePoint" },
};

} // namespace

// 系统 → 参数设置: the decimal spins stand together in a frame of the
// caption of each edition's page.
TEST(Captions, TheDecimalSettingsStandInTheirFrame)
{
    for (const DecimalsGroup& g : kDecimals) {
        qtwalk::Desktop d;
        d.dm().sys.iSoftType = g.softType;
        d.expectDialog(QStringLiteral("系统参数"), [&](QDialog& dlg) {
            QStringList frames, spins;
            for (QGroupBox* box : dlg.findChildren<QGroupBox*>()) {
                frames << box->title();
                if (box->title() == QString::fromUtf8(g.caption))
                    for (QSpinBox* s : box->findChildren<QSpinBox*>())
                        spins << s->objectName();
            }
            EXPECT_TRUE(frames.contains(QString::fromUtf8(g.caption))) << frames.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(spins.join(QLatin1Char(' ')).toStdString(), std::string(g.spins));
            dlg.reject();
        });
        trigger(d, QStringLiteral("系统(&S)"), QStringLiteral("参数设置"));
        d.expectNothingPending();
    }
}

// 产量录入 with the worker typed into its header: two workers answer to
// "王", and the picker's 选取 says what it takes.
TEST(Captions, TheEmployeePickersButtonSaysWhatItTakes)
{
    qtwalk::Desktop d;
    d.db().tdb.createHrDatabase();
    const QString hr = d.db().tdb.hrDatabase();
    db::IniFile(d.dm().AppPath + QStringLiteral("Setting.INI")).writeString(QStringLiteral("USER SETTING"), QStringLiteral("HRDatabase"), hr);
    const QString employees = d.db().conn().dialect().hrTable(hr, QStringLiteral("Employee"));
    for (const auto& [id, no, name] : { std::tuple{ 1, "001", "王一" }, std::tuple{ 2, "002", "王二" } })
        d.db().conn().exec(QStringLiteral("INSERT INTO %1 (EmployeeID, EmployeeNo, EmployeeName, Recoll, WorkState) VALUES (:i, :n, :m, '', 0)")
                               .arg(employees),
                           { { QStringLiteral("i"), id }, { QStringLiteral("n"), QString::fromLatin1(no) },
                             { QStringLiteral("m"), QString::fromUtf8(name) } });
    d.dm().sys.UseQZHR = true;
    d.dm().sys.isUseOM_EName = true;

    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("产量录入"));
    d.click(QStringLiteral("新建"));
    d.expectDialog(QStringLiteral("选取员工"), [](QDialog& picker) {
        auto* take = picker.findChild<QPushButton*>(QStringLiteral("BitBtn1"));
        ASSERT_NE(take, nullptr);
        EXPECT_EQ(take->text().toStdString(), "选取");
        EXPECT_EQ(take->toolTip().toStdString(), "选取当前所选资料");
        qtwalk::Desktop::pickRow(picker, QStringLiteral("EmployeeName"), QStringLiteral("王二"));
    });
    d.type(QStringLiteral("生产人"), QStringLiteral("王"));
    d.expectNothingPending();
    auto* worker = qobject_cast<QLineEdit*>(d.editor(QStringLiteral("生产人")));
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->text().toStdString(), "王二");
    d.click(QStringLiteral("取消"));
}

// 产量录入 as the card (isLaL): a stored card's 处理方式, which has no place
// on the header panel, is read in the list under that caption.
TEST(Captions, TheOutputCardListShowsItsTreatment)
{
    qtwalk::Desktop d;
    d.dm().sys.isLaL = true;
    d.db().conn().exec(QStringLiteral("INSERT INTO Output_Master (ListNO, BillNO, State, Create_Date, Creator, MakeID, MakeNO, ProductNO,"
                                      " Type, Spec, Qty) VALUES ('C1', 'CL001', 0, :t, '系统', 1, 'L001', 'A100', '女鞋', '水洗', 20)"),
                       { { QStringLiteral("t"), d.db().conn().bindValue(d.db().clock.now()) } });
    d.open(QStringLiteral("生产管理(&P)"), QStringLiteral("产量录入"));
    framework::DBGrid* list = d.grid(QStringLiteral("DBGrid2"));
    ASSERT_NE(list, nullptr);
    const QStringList titles = qtwalk::Desktop::titles(list);
    const int at = titles.indexOf(QStringLiteral("处理方式"));
    ASSERT_GE(at, 0) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titles.value(at - 1).toStdString(), "类型");
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(d.cell(list, 0, QStringLiteral("Spec")).toStdString(), "水洗");
}

// 客户对账管理 settling by quantity: its lines tell of the double click
// and of Ctrl+T on two lines.
TEST(Captions, TheSettlementLinesTellTheirKeys)
{
    qtwalk::Desktop d;
    d.dm().sys.isUseFPJS = true;
    d.open(QStringLiteral("财务管理(&F)"), QStringLiteral("客户对账管理"));
    framework::DBGrid* lines = d.lines();
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->toolTip().toStdString(), "双击可以查看相应结算明细记录\n[Ctrl+T] 复制发货单价");
}
