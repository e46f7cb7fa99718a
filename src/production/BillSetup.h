#pragma once
// What the production bills (orders, workshop plans, stock adjustments,
// receipts, output) set up alike: the column names they all use, the money
// column of a line, the product fields typed only through the product
// lookup, the supplier finder and the first step after a pick.

#include "framework/FormTypes.h"
#include "sales/SalesCommon.h"

#include <QString>
#include <functional>
#include <initializer_list>

namespace core {
class TDM;
}
namespace db {
class Dataset;
}
namespace framework {
class TfrmBase2;
}

namespace production {

inline const QString kQty = QStringLiteral("Qty");
inline const QString kProductNO = QStringLiteral("ProductNO");
inline const QString kProductID = QStringLiteral("ProductID");
inline const QString kWhereSQL = QStringLiteral("WhereSQL");
inline const QString kMakeID = QStringLiteral("MakeID");
inline const QString kDetailNO1 = QStringLiteral("DetailNO1");
inline const char* const* const kListColumns = sales::ProductListColumns;
inline const char* const* const kListTypes = sales::ProductListTypes;
inline const QString kNetLost = QStringLiteral("网络连接断开，请检查网络是否正常。   \r\n如果要继续操作，请重新打开软件。");

// " AND COALESCE(expr, '') = 'text'": a text compared null-safely, as an SQL literal.
QString SameText(const QString& expr, const QVariant& v);
// A calculated Money column (never written back) with its caption; money
// fills it for each row.
void AddMoneyField(db::Dataset& lines, const QString& caption, const std::function<QVariant(const db::Dataset&)>& money);
// The same, as quantity times price (blank when either is blank), captioned 金额.
void AddPriceMoneyField(db::Dataset& lines);
// With products that must come from the product list, the type, unit and
// (as used) spec, materials and colour are typed only through the lookup.
void SetProductLookupOnly(core::TDM& dm);
// Columns the user never sees nor lays out.
void HideInternalColumns(db::Dataset& lines, std::initializer_list<const char*> names);
// The supplier finder of the bill's header: the chosen supplier's number and
// name into the bill (quiet is set meanwhile, so the typed-name lookup stays out).
void ChooseSupplier(framework::TfrmBase2& bill, bool& quiet);
// The rows ticked in a picker; false when there are none or the bill is gone
// (the connection was lost, which is said).
bool TickedPicks(framework::TfrmBase2& bill, db::Dataset& picked);
// Before a save: the line being typed is posted, then check runs over the
// lines; when it lets the save go on, the line that was current is current
// again. False when the check refused.
bool PostAndCheckLines(db::Dataset& lines, const std::function<bool()>& check);
// Footers of a production grid: the user-field sums (tag 8) of columns the
// rows have are kept, then 合计 under the model.
void KeepUserSums(const db::Dataset& rows, QList<framework::ColumnFooter>& footers);
// A production picker's columns once its rows are read: all read-only but
// the tick (IsGet); its footers as KeepUserSums leaves them, then the count
// of types.
void FinishPickerColumns(db::Dataset& rows, QList<framework::ColumnFooter>& footers);

} // namespace production
