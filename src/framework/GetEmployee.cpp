/*
 * Finds one employee in the wage database and gives back number, name and post. PickEmployee
 * builds the query from the typed texts, takes a single hit at once and, for several, hands its
 * own open dataset to TfrmGetEmployee; the row chosen there is then read from that same dataset.
 * EmployeeTextBefore goes the other way, from a line's employee ID to the text its cell held.
 * Neither queries the wage database when dm.HRDatabase is empty or fails the identifier check.
 */
#include "framework/GetEmployee.h"

#include "core/InputMethod.h"
#include "db/Schema.h"

namespace framework {

// rows stays the caller's: the dialog keeps the pointer, so the dataset has to outlive it, and the
// field settings changed below remain on it afterwards.
TfrmGetEmployee::TfrmGetEmployee(core::TDM& dm, db::Dataset* rows, QObject* parent)
    : LookupDialog(dm, QStringLiteral("GetEmployee"), QStringLiteral("选取员工"), parent), m_rows(rows)
{
    findCaption.clear();
    okCaption = QStringLiteral("选取");
    okHint = QStringLiteral("选取当前所选资料");
    cancelCaption = QStringLiteral("取消");
    infoText = QStringLiteral("记录数：%1").arg(rows->recordCount());
    const std::pair<const char*, const char*> columns[] = {
        { "EmployeeNo", "工号" }, { "EmployeeName", "姓名" }, { "DepartmentName", "部门" } };
    for (int i = 0; i < rows->fieldCount(); ++i) {
        db::FieldDef& f = rows->fieldAt(i);
        f.readOnly = true;
        // All fields start hidden and the three listed ones are shown again, so PickEmployee can
        // read EmployeeID and HeadShipName from rows that do not display them.
        f.visible = false;
        for (const auto& [field, title] : columns)
            if (f.name.compare(QLatin1String(field), Qt::CaseInsensitive) == 0) {
                f.visible = true;
                f.displayLabel = QString::fromUtf8(title);
            }
    }
}

int PickEmployee(core::TDM& dm, QString& EmployeeNo, QString& EmployeeName, QString& HeadShipName, int Days)
{
    if (Days == -1)
        Days = 60;
    if (EmployeeNo.isEmpty() && EmployeeName.isEmpty())
        return 0;
    const QString hr = dm.HRDatabase;
    // The name is pasted into the SQL as part of the table names, where no bound value can stand,
    // hence the check.
    if (hr.isEmpty() || !db::SchemaInstaller::isSafeIdentifier(hr)) {
        // No wage database: no employee can be found.
        EmployeeNo.clear();
        EmployeeName.clear();
        return 0;
    }
    const db::Dialect& d = dm.conn().dialect();
    auto like = [&](const char* expr, const QString& v) {
        return d.likeCI(QLatin1String(expr), db::Dialect::containsPattern(v), true);
    };
    // With Days 60 on 30 June this is 1 May 23:59:59: a departure dated 1 May at noon hides the
    // employee, one dated 2 May does not.
    const QDateTime until(dm.clk().today().addDays(-Days), QTime(23, 59, 59));

    db::Dataset q(dm.ADOConnection1);
    q.setName(QStringLiteral("ADOEmployee"));
    q.sql() << QStringLiteral("SELECT a.EmployeeID,b.DepartmentName, a.EmployeeNo, a.EmployeeName, a.WorkState, a.HeadShipName")
            << QStringLiteral("FROM %1 a LEFT OUTER JOIN %2 b ON a.DepartmentID = b.DepartmentID")
                   .arg(d.hrTable(hr, QStringLiteral("Employee")), d.hrTable(hr, QStringLiteral("Department")))
            << QStringLiteral("WHERE a.WorkState<3 AND a.EmployeeID NOT IN (SELECT EmployeeID FROM %1 WHERE DimissionDate<%2)")
                   .arg(d.hrTable(hr, QStringLiteral("Dimission")), d.dateTimeLiteral(until));
    // Two different texts each narrow the search with AND; the same text given twice is one text
    // that may be number, name or Recoll. It cannot be empty there, as two empty texts returned
    // above.
    if (EmployeeNo != EmployeeName) {
        if (!EmployeeNo.isEmpty())
            q.sql() << QStringLiteral("AND ") + like("a.EmployeeNo", EmployeeNo);
        if (!EmployeeName.isEmpty())
            q.sql() << QStringLiteral("AND (%1 Or %2)").arg(like("a.EmployeeName", EmployeeName), like("a.Recoll", EmployeeName));
    } else {
        q.sql() << QStringLiteral("AND (%1 Or %2 Or %3)")
                       .arg(like("a.EmployeeNo", EmployeeNo), like("a.EmployeeName", EmployeeNo),
                            like("a.Recoll", EmployeeNo));
    }
    q.sql() << QStringLiteral("ORDER BY a.EmployeeID, a.EmployeeName");
    q.open();
    // Cleared only now, since the conditions above were built from them; from here on a miss or a
    // cancelled dialog leaves them empty.
    EmployeeNo.clear();
    EmployeeName.clear();
    const int rows = q.recordCount();
    if (rows == 0)
        return 0;
    if (rows > 1) {
        TfrmGetEmployee dlg(dm, &q);
        const bool ok = dm.prompt().runDialog(dlg);
        core::ActivateIme(dm, dm.ImeName);
        if (!ok || q.isEmpty())
            return 0;
    }
    HeadShipName = q.asString(QStringLiteral("HeadShipName"));
    EmployeeNo = q.asString(QStringLiteral("EmployeeNo"));
    EmployeeName = q.asString(QStringLiteral("EmployeeName"));
    return q.asInt(QStringLiteral("EmployeeID"));
}

QVariant EmployeeTextBefore(core::TDM& dm, const db::Dataset& lines, const QString& field, const QString& suffix)
{
    const QString idField = QStringLiteral("EmployeeID") + suffix;
    const int id = lines.asInt(idField);
    // As read, while the line keeps the worker it was read with; else the
    // employee's own, which a lookup copied.
    if (lines.oldValue(idField).toInt() == id)
        return lines.oldValue(field);
    const QString hr = dm.HRDatabase;
    if (id == 0 || hr.isEmpty() || !db::SchemaInstaller::isSafeIdentifier(hr))
        return {};
    // A prefix is compared because field may carry the suffix: EmployeeNO2 reads EmployeeNo, and a
    // field with another start reads EmployeeName.
    const QString column = field.startsWith(QLatin1String("EmployeeNO"), Qt::CaseInsensitive) ? QStringLiteral("EmployeeNo")
                                                                                              : QStringLiteral("EmployeeName");
    return dm.conn().scalar(QStringLiteral("SELECT %1 FROM %2 WHERE EmployeeID = :i")
                                .arg(column, dm.conn().dialect().hrTable(hr, QStringLiteral("Employee"))),
                            { { QStringLiteral("i"), id } });
}

} // namespace framework
