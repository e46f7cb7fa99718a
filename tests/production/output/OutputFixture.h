/*
 * Prepares a production database joined to a wage database and gives the output tests one window
 * to drive. SetUp creates the wage database, records its name, grants the rights and inserts
 * employees before a test opens anything. openForm then stores the window in form, and save, audit
 * and setQtyWithoutSizes act on whatever form holds, so it must be called before them. What output
 * wrote to the wage side is read back directly with pieces() and ownRowUntouched().
 */
#pragma once
// The production fixture with the wage database of the sister product: a few
// employees, Setting.INI naming the wage database, rights on the output
// windows, and helpers that read the piece-work rows back.

#include "core/Sizes.h"
#include "db/IniFile.h"
#include "fixtures/ProductionDb.h"
#include "production/Output.h"

#include <memory>

namespace outputtest {

// Filled by position in pieces(), so the order of the fields must match the initialiser there.
struct PieceRow {
    // For a card this is the ID of the Output_Item line the work came from.
    int makeID = 0;
    int employeeID = 0;
    QString employeeNo;
    QString employeeName;
    QString processID;
    QString processName;
    double qty = 0;
    // Read from the MPrice column.
    double price = 0;
};

class OutputTest : public testsupport::ProductionTest {
protected:
    void SetUp() override
    {
        ProductionTest::SetUp();
        // The wage database must exist before its name is asked for, and the name is needed for
        // the INI entry and for each wage() table below.
        db.tdb.createHrDatabase();
        hr = db.tdb.hrDatabase();
        setWageDatabase(hr);
        // Each module gets a role of its own, counting up: 804 gets 400, 604 gets 401, 814 gets
        // 402 and 815 gets 403. One insert gives the role its rights and the next gives the role
        // to the current user.
        int role = 400;
        for (int module : { 804, 604, 814, 815 }) {
            conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                                       "VALUES (:r, :m, 1, 1, '11111111111')"),
                        { { QStringLiteral("r"), role }, { QStringLiteral("m"), module } });
            conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, :r, 1)"),
                        { { QStringLiteral("u"), dm().CurrentUserId }, { QStringLiteral("r"), role } });
            ++role;
        }
        // Tests rely on these values: 王 alone matches two people, and the numbers are text, so 001
        // keeps its zeros.
        const std::tuple<int, const char*, const char*> people[] = { { 1, "001", "王一" }, { 2, "002", "王二" }, { 3, "003", "李三" } };
        for (const auto& [id, no, name] : people)
            conn().exec(QStringLiteral("INSERT INTO %1 (EmployeeID, EmployeeNo, EmployeeName, Recoll, WorkState) VALUES (:i, :n, :m, '', 0)")
                            .arg(wage(QStringLiteral("Employee"))),
                        { { QStringLiteral("i"), id }, { QStringLiteral("n"), QString::fromLatin1(no) },
                          { QStringLiteral("m"), QString::fromUtf8(name) } });
        // A row the wage product keyed itself: never touched by output.
        conn().exec(QStringLiteral("INSERT INTO %1 (MakeID, EmployeeID, QTY, CreateDate) VALUES (NULL, 1, 7, :d)")
                        .arg(wage(QStringLiteral("PieceWorkData"))),
                    { { QStringLiteral("d"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)) } });
        dm().sys.UseQZHR = true;
        orders();
    }

public:
    // The dialect forms the full table name for the back end in use. It goes into the SQL through
    // arg because a table name cannot be a bound parameter.
    QString wage(const QString& table) { return conn().dialect().hrTable(hr, table); }

    void setWageDatabase(const QString& name)
    {
        // The file name is appended directly, so AppPath has to end with a separator.
        db::IniFile ini(dm().AppPath + QStringLiteral("Setting.INI"));
        ini.writeString(QStringLiteral("USER SETTING"), QStringLiteral("HRDatabase"), name);
    }

    // The piece-work rows of output (MakeID set), by MakeID, then worker.
    QList<PieceRow> pieces()
    {
        QList<PieceRow> out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT MakeID, EmployeeID, EmployeeNo, EmployeeName, ProcessID, ProcessName,"
                                                               " QTY, MPrice FROM %1 WHERE MakeID IS NOT NULL ORDER BY MakeID, EmployeeID")
                                                    .arg(wage(QStringLiteral("PieceWorkData"))))) {
            // Compares column names without regard to case, so the spelling a back end returns
            // does not matter. A missing column gives an invalid QVariant, which reads as 0 or
            // empty text.
            auto col = [&r](const char* name) {
                for (auto it = r.begin(); it != r.end(); ++it)
                    if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                        return it.value();
                return QVariant();
            };
            out << PieceRow{ col("MakeID").toInt(), col("EmployeeID").toInt(), col("EmployeeNo").toString(), col("EmployeeName").toString(),
                             col("ProcessID").toString(), col("ProcessName").toString(), col("QTY").toDouble(), col("MPrice").toDouble() };
        }
        return out;
    }

    // The wage product's own row, as it was written.
    bool ownRowUntouched()
    {
        // Exactly one match is required: a changed quantity, a filled-in employee number, a
        // deleted row or a second copy each make this false.
        return count(QStringLiteral("SELECT count(*) FROM %1 WHERE MakeID IS NULL AND EmployeeID = 1 AND QTY = 7 AND EmployeeNo IS NULL")
                         .arg(wage(QStringLiteral("PieceWorkData"))))
            == 1;
    }

    // Adds a price bound to product, unit and colour; the defaults cover a pair of 男鞋 with no
    // colour.
    void price(const char* product, const char* process, double price, const char* unit = "双", const char* colour = "",
               const char* type = "男鞋")
    {
        conn().exec(QStringLiteral("INSERT INTO MPrice (ProductNO, Type, Unit, CaiJiao, ProcessName, Price, State) VALUES (:p, :t, :u, :c, :n, :m, 0)"),
                    { { QStringLiteral("p"), QString::fromUtf8(product) }, { QStringLiteral("t"), QString::fromUtf8(type) },
                      { QStringLiteral("u"), QString::fromUtf8(unit) }, { QStringLiteral("c"), QString::fromUtf8(colour) },
                      { QStringLiteral("n"), QString::fromUtf8(process) }, { QStringLiteral("m"), price } });
    }

    template <class Form>
    Form& openForm()
    {
        auto f = std::make_unique<Form>(dm());
        Form& ref = *f;
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and this
        // function returns a reference.
        EXPECT_TRUE(ref.mayOpen());
        // Destroys the window opened before, so references from earlier calls are no longer valid.
        // The new object itself does not move, and ref stays good.
        form = std::move(f);
        ref.open();
        return ref;
    }

    // True only if the tool ran and the window left edit mode; a refused save keeps it editing and
    // gives false.
    bool save()
    {
        const bool ran = form->runTool(QStringLiteral("bbSave"));
        return ran && !form->editing();
    }

    // Output counted without sizes on the line being edited: the sizes a
    // pick brought go first, as sizes kept must add up to the quantity.
    void setQtyWithoutSizes(double qty)
    {
        // The line must already be in edit mode. Only sizes that exist as fields are emptied, and
        // the quantity is set last.
        for (const auto& s : core::SizeList(dm()))
            if (form->AdoItem.hasField(s.first))
                form->AdoItem.setValue(s.first, QVariant());
        form->AdoItem.setValue(QStringLiteral("Qty"), qty);
    }

    void audit(bool on)
    {
        // The answer is queued before the tool runs, since the question is asked during runTool. A
        // failed ASSERT here leaves only this helper, not the calling test.
        prompter.expectMessage(on ? QStringLiteral("真的要审核") : QStringLiteral("真的要反审"), core::Ok);
        ASSERT_TRUE(form->runTool(on ? QStringLiteral("bbCheckup") : QStringLiteral("bbReCheckup")));
    }

    QString hr;
    // Holds one window at a time. As a member of the derived class it is destroyed before the base
    // fixture's members.
    std::unique_ptr<production::TfrmOutputBase> form;
};

} // namespace outputtest
