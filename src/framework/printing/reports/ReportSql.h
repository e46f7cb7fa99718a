#pragma once
// What the user-defined report windows share: the rows of ReportConfig as
// controls, the statement a report's controls make, and the one way a
// stored statement runs - a single prepared statement that cannot change
// data (a read-only transaction on PostgreSQL, query_only on SQLite), for
// the report itself and for every combo box list.

#include <QDate>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariantMap>

namespace db {
class Connection;
class Dataset;
}

namespace printing {

enum ReportControlKind { KindLabel = 0, KindEdit = 1, KindDate = 2, KindCombo = 3 };

// One row of ReportConfig.
struct ReportControlDef {
    int kind = KindLabel;
    int number = 0;
    QString name;          // KJName
    QRect rect;            // KJLeft, KJTop, KJWidth, KJHeight
    QString cs;            // label caption, or the condition expression
    bool isNum = false;
    QString operSign;
    QString defaultValue;  // read whole
};

// The report's controls, in the order KindID, KJName.
QList<ReportControlDef> ReadReportControls(db::Connection& c, int reportId);
ReportControlDef ReportControlFromRow(const QVariantMap& row);

// The statement of a report. values holds, per KJName, the text of an edit
// or combo box, or the QDate of a date picker. Conditions come from the rows
// of kind 1 to 3 with a condition expression, in the order given (KindID,
// KJName). A text condition without '=' finds the text as typed ('%' and
// '_' are no wildcards). False with error set when a numeric list is not a
// list of numbers or a text to find is too long to be in any column.
bool BuildReportSQL(const QString& frontSQL, const QString& lastSQL, const QList<ReportControlDef>& controls,
                    const QVariantMap& values, QString& sql, QString& error);

// "3, 5,8" and "-1.5": a comma-separated list of numbers.
bool IsNumberList(const QString& text);

// False when sql holds a second statement after a ";" outside quotes and
// comments.
bool IsSingleStatement(const QString& sql);

// Opens ds on sql as one statement that cannot change data. Throws
// db::DbError (several statements, a write, any database error).
void OpenReadOnly(db::Connection& c, db::Dataset& ds, const QString& sql);

// The initial value of an edit: the trimmed default, "YEAR"/"MONTH" (any
// case) the current year or month number.
QString EditInitialText(const QString& defaultValue, const QDate& today);
// The initial date of a date picker: today; "0" the first of the month; any
// other whole number of days added to today. False for a default that is
// not a whole number.
bool DateInitialValue(const QString& defaultValue, const QDate& today, QDate& out);

} // namespace printing
