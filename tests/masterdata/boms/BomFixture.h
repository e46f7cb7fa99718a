/*
 * Seeds a database for the bill windows and offers the clerk's steps as calls. openBill puts a
 * window into form, and typeBom, addLine and save all work on whatever form holds, so a window has
 * to be opened first. Opening the next one destroys the one before, and a reference returned for
 * it then dangles. storeBom goes round the window and writes a bill by SQL, for tests that start
 * from a stored one.
 */
#pragma once
// Bills of materials at work: two materials, the lists the lines pick from,
// two size types (the default second in code order), two products and the
// user's rights for the bill windows.

#include "masterdata/Boms.h"
#include "masterdata/MasterFixture.h"

#include <functional>

namespace bomtest {

// form belongs to the derived class, so it is destroyed before the database of the base that its
// window was built on.
class BomFixture : public mastertest::MasterFixture {
protected:
    void SetUp() override
    {
        MasterFixture::SetUp();
        db.setSizes({ { QStringLiteral("Size38"), QStringLiteral("38") }, { QStringLiteral("Size39"), QStringLiteral("39") } });
        db::Connection& c = db.conn();
        c.exec(QStringLiteral("INSERT INTO Goods (GoodsNO, GoodsNO_BM, GoodsName, Unit, CostPrice, TypeID, State) VALUES "
                              "(1, 'M-01', '牛皮', '尺', 12.5, 0, 0), (2, 'M-02', '鞋带', '条', 0.5, 0, 0)"));
        // The order counts: an entry's place becomes its number, so 鞋底 is 2 of 部位名称 and a 2 typed
        // into that column finds it.
        const std::pair<const char*, QStringList> lists[] = {
            { "部位名称", { QStringLiteral("鞋面"), QStringLiteral("鞋底"), QStringLiteral("鞋带") } },
            { "产品类型", { QStringLiteral("男鞋"), QStringLiteral("女鞋") } },
            { "颜色", { QStringLiteral("黑"), QStringLiteral("白") } },
            { "加工方式", { QStringLiteral("冲裁") } },
        };
        for (const auto& [type, names] : lists) {
            int n = 0;
            for (const QString& name : names)
                c.exec(QStringLiteral("INSERT INTO T_System (SystemType, SystemNO, SystemName) VALUES (:t, :n, :s)"),
                       { { QStringLiteral("t"), QString::fromUtf8(type) }, { QStringLiteral("n"), QString::number(++n) },
                         { QStringLiteral("s"), name } });
        }
        // 02 carries the default sign though 01 comes first in code order, so a window that simply
        // took the first type would be noticed.
        c.exec(QStringLiteral("INSERT INTO SizeDefine (TypeNO, TypeName, IsSign) VALUES ('01', '欧码', 0), ('02', '标准码', 1)"));
        c.exec(QStringLiteral("INSERT INTO ProductType (TypeID, TypeNO, TypeName) VALUES (3, '01', '女鞋')"));
        // Both products are of category 3, 女鞋, while typeBom types 男鞋: the bill's 类型 then
        // contradicts its product's.
        c.exec(QStringLiteral("INSERT INTO Product (ID, ProductNO, Unit, TypeID) VALUES (7, 'A100', '双', 3), (8, 'B200', '双', 3)"));
    }

    template <class Form>
    Form& openBill(const QString& rights = QStringLiteral("111111111111"))
    {
        // The module number belongs to the class, so the rights can be stored before the window
        // exists.
        grant(Form::ModuleNo, rights);
        auto f = std::make_unique<Form>(db.dm);
        f->FormCreate();
        f->FormShow();
        f->FormActivate();
        Form& ref = *f;
        form.reset(f.release());
        return ref;
    }

    // 新建 with a model, a type and one line of material 1 at usage qty.
    masterdata::TfrmBOM& typeBom(const QString& product, const QString& customer = {}, double qty = 2)
    {
        auto& f = current<masterdata::TfrmBOM>();
        // EXPECT, since gtest's ASSERT needs a function that returns void.
        EXPECT_TRUE(f.runTool(QStringLiteral("bbAddList")));
        f.AdoMaster.setValue(QStringLiteral("ProductNO"), product);
        f.AdoMaster.setValue(QStringLiteral("Type"), QStringLiteral("男鞋"));
        if (!customer.isEmpty())
            db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer) VALUES (:n, :c)"),
                           { { QStringLiteral("n"), count(QStringLiteral("SELECT COUNT(*) FROM Customers")) + 1 },
                             { QStringLiteral("c"), customer } });
        if (!customer.isEmpty())
            f.AdoMaster.setValue(QStringLiteral("Customer"), customer);
        addLine(1, qty);
        return f;
    }
    void addLine(int goodsNO, double qty)
    {
        auto& f = *form;
        EXPECT_TRUE(f.runTool(QStringLiteral("bbAdd")));
        f.AdoItem.setValue(QStringLiteral("GoodsNO"), goodsNO);
        f.AdoItem.setValue(QStringLiteral("Qty"), qty);
        f.AdoItem.post();
    }
    bool save()
    {
        // The tool's own result is not looked at: a refused save leaves the window editing, and
        // that is what tells the two outcomes apart.
        form->runTool(QStringLiteral("bbSave"));
        return !form->editing();
    }
    // An audited product bill of materials stored directly.
    void storeBom(const QString& listNO, const QString& billNO, const QString& product, int audited = 1)
    {
        db.conn().exec(QStringLiteral("INSERT INTO BOM_Master (ListNO, BillNO, State, ProductNO, Type, Creator, Create_Date) "
                                      "VALUES (:l, :b, :s, :p, '男鞋', '张三', :d)"),
                       { { QStringLiteral("l"), listNO }, { QStringLiteral("b"), billNO }, { QStringLiteral("s"), audited },
                         { QStringLiteral("p"), product }, { QStringLiteral("d"), db.clock.now() } });
        // Usage, 倒置 and 区分尺码 are all set and the memo has a space at both ends, so a copy shows
        // what it drops and what it trims.
        db.conn().exec(QStringLiteral("INSERT INTO BOM_Item (ListNO, OrderNO, Part, GoodsNO, GoodsNO_BM, GoodsName, Unit, Qty, "
                                      "Price, Sign, IsSize, ProviderName, Memo1) VALUES (:l, 1, '鞋面', 1, 'M-01', '牛皮', '尺', 3, "
                                      "12.5, 1, 1, '兴业', ' 留边 ')"),
                       { { QStringLiteral("l"), listNO } });
    }

    // Throws std::bad_cast when the open window is of another class.
    template <class Form>
    Form& current() { return dynamic_cast<Form&>(*form); }

    std::unique_ptr<framework::TfrmBase2> form;
};

} // namespace bomtest
