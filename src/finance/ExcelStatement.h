#pragma once
// The customer statement in a spreadsheet: the lines by day of the cross-table
// tab of the customer reconciliation windows, filled into a copy of the
// site's template in PrintSet and opened with the desktop's spreadsheet
// program. The program writes only the listed cells and hides the unused
// day and product columns or rows; captions, borders, formulas and print
// settings stay the template's.
//
// Two layouts: the normal one (a row per product and price, a column per
// day) and the transposed one (a column per product and price, a row per day),
// chosen by which template exists.

#include "core/DataModule.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace db {
class Dataset;
}

namespace finance {

// Column letters of a 1-based column number: 1 A, 26 Z, 27 AA, 52 AZ, 256 IV.
QString ExcelColumnName(int column);

// One row of the cross table.
struct StatementLine {
    QString productText;   // identifies the product together with the price
    QString productNO, spec, materials, caiJiao, unit;
    double price = 0;
    double qty = 0;
    int day = 0;           // day of the month
};

struct StatementHeading {
    QString company, customer, place;
    QString startDate, endDate;   // as shown
};

// A cell to write: a number (double) or a text (QString).
struct StatementCell {
    int row = 0;
    int column = 0;
    QVariant value;
};

struct StatementLayout {
    QList<StatementCell> cells;
    QStringList hiddenColumns;   // "F:AG"
    QStringList hiddenRows;      // "A12:A830"
    int products = 0;
};

// Which window fills the statement: the by-bill window shows how a day's
// quantity is made up ("10+5") and the running total in the transposed
// layout when asked to (isShowMX); the by-quantity window never does.
enum class StatementWindow { ByBill, ByQuantity };

// The cells and hidden ranges of a statement. days: the distinct days of the
// lines in ascending order.
StatementLayout LayoutStatement(const QList<StatementLine>& lines, const QList<int>& days, const StatementHeading& heading,
                                bool transposed, StatementWindow window, bool isShowMX);

// Copies the template to target and fills its first worksheet: the sheet is
// renamed, the cells written (keeping the template's cell styles), the
// ranges hidden; a template is saved as a workbook. Throws std::runtime_error.
void FillWorkbook(const QString& templatePath, const QString& target, const QString& sheetName,
                  const StatementLayout& layout);

// Opens a written workbook in the desktop's spreadsheet program; false when it
// could not be started.
using SpreadsheetOpener = std::function<bool(const QString& file)>;
// The program's opener (set by the user interface at start); none: there is
// no spreadsheet program.
void SetSpreadsheetOpener(SpreadsheetOpener opener);
const SpreadsheetOpener& spreadsheetOpener();

// The template names in PrintSet, transposed first.
inline constexpr const char* kTransposedTemplate = "客户对账单RF.xltx";
inline constexpr const char* kNormalTemplate = "客户对账单.xltx";

// Fills the statement from the cross-table rows (ProductText, ProductNO,
// Spec, Materials, CaiJiao, Unit, Price, Qty, Day), the day list (opened here
// and closed afterwards) and the filter record (Customer, Place, StartDate,
// EndDate); messages through the prompter. The rows' cursor is kept.
void PrintExcelStatement(core::TDM& dm, db::Dataset& rows, db::Dataset& dayList, const db::Dataset& findRecord,
                         StatementWindow window);

} // namespace finance
