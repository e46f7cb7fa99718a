#pragma once
// Small pieces the sales windows share: day spans of the system parameters,
// the lookup lists of T_System, list entries chosen by number, the product
// columns of a grid, and id lists for SQL.

#include "core/DataModule.h"
#include "framework/SourceLines.h"
#include "framework/ToolForm.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Dataset;
}

namespace sales {

// The first day of a span of n days ending today; a stored 0 stands for dflt.
QDate SpanStart(core::TDM& dm, int storedDays, int dflt);
// "SELECT SystemName FROM T_System WHERE SystemType = <type> ORDER BY SystemNO".
QStringList SystemList(core::TDM& dm, const QString& type);
// A typed whole number n from 1 to the list's length stands for the n-th
// entry; any other text is kept as typed.
QString ListEntryByNumber(const QStringList& list, const QString& typed);
// Only the whole numbers of a comma list, joined by commas (never text that
// could change a statement).
QString IntegerList(const QString& commaList);
// Product captions, the product-number width, the attribute columns shown by
// their switches (Spec, Materials, CaiJiao, ProviderName), the type column
// hidden by isNoUseType, and the display formats of Qty, Price and Money.
void SetupProductColumns(core::TDM& dm, db::Dataset& ds);
// Price and Money hidden for a user who may not see prices.
void HidePricesIfBarred(core::TDM& dm, db::Dataset& ds);
// " AND (expr contains the box's trimmed text)"; empty for a blank box.
QString LikeFilter(core::TDM& dm, const QList<framework::FilterControl>& filters, const char* box, const QString& expr);
// " AND (column IN (the customers whose name contains the box's trimmed
// text or whose search code contains the text as typed))"; empty for a blank box.
QString CustomerFilterCondition(core::TDM& dm, const QList<framework::FilterControl>& filters, const char* box,
                                const QString& column);
// The dates of two date boxes; a blank or unreadable box leaves that end open.
void FilterDateRange(const QList<framework::FilterControl>& filters, const char* fromBox, const char* toBox, QDate& from,
                     QDate& to);
// Appends a header editor and returns it for further settings.
framework::HeaderEditor& AddEditor(QList<framework::HeaderEditor>& editors, const char* field, const QString& caption,
                                   framework::EditorKind kind, int row, int column);
// The line columns that take a list entry by its number, and their lists in T_System.
extern const char* const ProductListColumns[5];
extern const char* const ProductListTypes[5];
// The dataset is in edit or insert state.
bool IsEditingState(const db::Dataset& ds);
// Two quantities equal but for rounding.
bool SameQty(double a, double b);
// Sum footers under the size columns of a query grid; only the sizes that
// hold quantities stay shown.
void UsedSizeFooters(core::TDM& dm, db::Dataset& ds, QList<framework::ColumnFooter>& footers);
// Runs a query window's print with only the sizes holding quantities and the
// report's sums left-aligned for it.
void PrintWithUsedSizes(core::TDM& dm, db::Dataset& ds, const std::function<void()>& print);
// Sets a field's label and visibility when the dataset has it.
void Label(db::Dataset& ds, const QString& field, const QString& label, bool visible = true);
// The size columns of a bill's lines as its header says (size box, size
// type): labelled and shown, with sum footers; outside editing only the sizes
// that hold quantities. Without sizes every size column is hidden.
void ApplyLineSizeColumns(core::TDM& dm, const db::Dataset& master, db::Dataset& lines, bool editing,
                          QList<framework::ColumnFooter>& footers);

// The size types as (code, name) in code order.
QList<QPair<QString, QString>> SizeTypeList(core::TDM& dm);
// Every finished-goods depot as (code, name) in code order: the user's depot
// rights do not narrow the list.
QList<QPair<QString, QString>> ProductDepots(core::TDM& dm);
// The lists a delivery header offers: sale types, payment types, shippers
// (T_System), size types and finished-goods depots (code and name).
void LoadDeliveryLists(core::TDM& dm, QStringList& saleTypes, QStringList& payTypes, QStringList& shippers,
                       QList<QPair<QString, QString>>& sizeTypes, QList<QPair<QString, QString>>& depots);
// The statements a delivery's audit runs on its lines (of itemTable, for
// the quoted ListNO): each line starts with its price as settled price, and
// empty attributes become NULL.
QStringList DeliveryAuditStatements(const QString& itemTable, const QString& quotedListNO);
// Lines of a delivery (itemTable) that carry settlement rows (settledTable).
int SettledLineCount(core::TDM& dm, const QString& settledTable, const QString& itemTable, const QString& listNO);

// The order line a document line was picked from (ProductID, or the order
// lines of a line picked as a total in WhereSQL), named by the order's
// number the line keeps (Order_BillNO): what the save of every delivery and
// production document checks is still there (TfrmBase2::linkSources).
framework::SourceLink OrderLineLink();

// Runs the step with the flag raised, so that values it writes are not taken
// for typing; the flag drops also when the step throws.
template <typename F>
void Quietly(bool& flag, F&& step)
{
    const bool was = flag;
    flag = true;
    framework::ScopeExit back([&flag, was] { flag = was; });
    step();
}

} // namespace sales
