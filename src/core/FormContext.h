#pragma once
// Variables of the data module that describe the active window: filled by a
// window on activation and read by the base forms and the data-module routines.

#include <QString>
#include <QStringList>

namespace core {

struct FormContext {
    QString ReportName;      // the window's caption: key of its print settings, templates and layouts
    QString MasterTable;
    QString ItemTable;
    QString SubItemTable;
    QString FindView;
    QString FindWhere;
    QString ListTailSQL;
    QString BillKeyField;
    QString QtyField;
    QString LookupOnlyField[8];   // LookupOnlyField1..8
    QString PreAuditSQL[4];       // PreAuditSQL1..4
    QString PostAuditSQL[4];      // PostAuditSQL1..4
    QString LastFind;
    // Other bases
    QString CheckListSQL;
    QString QuerySQL;
    QString PageSQL;
    QString TopClause;
    QString PickerSQL;
    bool PickerShowsSizes = false;
    // The window whose activation filled the context last. A window's own
    // tools fill it again when another window did (the window system need not
    // report an activation for the window being worked in).
    const void* Owner = nullptr;

    void clear() { *this = FormContext(); }
};

} // namespace core
