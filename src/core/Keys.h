#pragma once
// Document keys (ListNO) and bill numbers.
//
// ListNO: the counter's day as yymmdd and the day's counter of table SysSeting
// ("000": three digits, four from the 1000th key), keys given back by
// abandoned new documents (table UntappedListNO) handed out first.
// BillNO: prefix + date + a counter continuing the day's highest number of the
// active form's MasterTable in text order; unique per master table, tested at
// save with CheckUniqueValue.

#include "core/DataModule.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>

namespace db {
class Dataset;
}

namespace core {

// The next internal key. Safe against workstations allocating at the same
// moment: a given-back key is taken and deleted in one statement, the counter
// is raised and read back in one statement, and re-creating the counter row
// of a new day is serialised, so no two callers ever get the same key.
QString AllocateListNO(TDM& dm);

// "Today" for the counters is the server's date (PostgreSQL: current_date
// inside the statement); on SQLite it is the workstation's clock, so the
// "ListNO" counter only ever moves on to a later day: a clock a few seconds
// behind another's at midnight never takes it back to a day whose keys were
// handed out already.

// Makes the "ListNO" counter row when there is none, or moves one dated
// before today on to today at NO 0; a row on today or a later day counts on.
void ResetListNOCounter(TDM& dm);

// True when the calendar day of first lies before that of second.
bool IsDayBefore(const QDate& first, const QDate& second);
inline bool IsDayBefore(const QDateTime& first, const QDateTime& second) { return IsDayBefore(first.date(), second.date()); }

// Deletes the counter row of type; for "ListNO" also the given-back keys.
void ResetSysSetingCounter(TDM& dm, const QString& type);

// First step of loading the system parameters: every SysSeting counter dated
// before today (or undated) is reset (the "ListNO" row moved on to today at
// 0, any other deleted); for "ListNO" the given-back keys go too.
void ResetCountersBeforeToday(TDM& dm);

// Proposes the next bill number of dm.form.MasterTable. With a date pattern
// ("yymmdd", "yyyymmdd", "Byymmdd") the series is prefix + today's date and
// the extra condition is not used; an empty suffix means "-000". Without a
// pattern the newest document's number (highest ListNO, restricted by the
// extra condition, e.g. "AND SaleType='A'") is continued.
QString NextBillNO(TDM& dm, const QString& prefix, const QString& datePattern, const QString& extraCondition,
                   const QString& suffix);

// When number is one NextBillNO lately proposed for dm.form.MasterTable on
// this workstation, the number the same series proposes now (another
// workstation may have saved the proposed one meanwhile); empty for any
// other number, such as one the clerk typed.
QString NextBillNOInstead(TDM& dm, const QString& number);

// prefix + date formatted by a pattern whose "yyyy", "yy", "mm" and "dd" are
// replaced and whose other letters are copied.
QString FormatBillDate(const QString& pattern, const QDate& date);

// The trimmed text with its trailing run of digits raised by one, keeping the
// run's width ("A-09" -> "A-10", "999" -> "1000"); empty when the text ends in
// no digit. Runs of any length are counted exactly.
QString IncrementTrailingNumber(const QString& text);

// True when another document (another ListNO) of dm.form.MasterTable already
// holds value in dm.form.BillKeyField; false without a query when BillKeyField
// is empty. extraCondition is an SQL line such as "AND SaleType='A'".
bool CheckUniqueValue(TDM& dm, const QString& value, const QString& listNO, const QString& extraCondition = {});

// The line rows (dm.form.ItemTable) of the document(s) of dm.form.MasterTable
// whose BillKeyField equals value, for copying a bill. nullptr when there is
// no line, or (without a query) when BillKeyField is empty.
std::unique_ptr<db::Dataset> OpenItemsOfBillNO(TDM& dm, const QString& value, const QString& extraCondition = {});

// A unique 16-digit name part for scratch tables and views: yymmdd, the
// milliseconds of the day in 8 digits and a random number 0..98 in 2 digits.
QString MakeTimeStampId(TDM& dm);
QString MakeTimeStampId(const QDateTime& now, int random);

// n characters "0" (empty for 0 or less).
QString ZeroString(int n);
// The last min(width, 8) characters of the decimal text of n + 100000000.
QString ZeroPadNumber(int width, qint64 n);

} // namespace core
