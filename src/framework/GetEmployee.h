#pragma once
// TfrmGetEmployee (选取员工) and PickEmployee: a worker typed by number or
// name is looked up in the wage database of the sister product (reached on
// the main connection under dm.HRDatabase). One working employee is taken at
// once, several open the dialog, none returns 0. Without a wage database
// (dm.HRDatabase empty) nothing can be found: 0 is returned.

#include "framework/GetBase1.h"

namespace framework {

class TfrmGetEmployee : public LookupDialog {
    Q_OBJECT
public:
    TfrmGetEmployee(core::TDM& dm, db::Dataset* rows, QObject* parent = nullptr);
    db::Dataset* gridDataset() override { return m_rows; }

private:
    db::Dataset* m_rows;
};

// Returns the EmployeeID found, 0 when none. EmployeeNo / EmployeeName in:
// the typed texts (callers pass the same text twice); out: the found values,
// empty when none. HeadShipName receives the post (unchanged when none).
// Days: departures within this many days do not hide an employee (-1: 60).
int PickEmployee(core::TDM& dm, QString& EmployeeNo, QString& EmployeeName, QString& HeadShipName, int Days);

// What the worker number or name cell field of the lines' current row held
// before the clerk typed into it text that names no employee: the text the
// line was read with while it keeps that worker, else the employee's own from
// the wage database (nothing on a new line without a worker). suffix: of the
// line's worker columns (EmployeeID<suffix>, EmployeeNO<suffix>,
// EmployeeName<suffix>).
QVariant EmployeeTextBefore(core::TDM& dm, const db::Dataset& lines, const QString& field, const QString& suffix = {});

} // namespace framework
