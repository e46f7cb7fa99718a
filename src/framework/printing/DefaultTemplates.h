#pragma once
// The templates a new site prints its main documents with (sales order,
// delivery note and direct delivery note, stock-out note, production order,
// material receipt and issue, money receipt) until it designs its own. Each
// is an ordinary template in PrintSet: the company and the document's title,
// the bill's header as its window shows it, the lines with the columns the
// window's grid shows (sizes included, filled in at each print), their
// totals, the amount (or the quantity) in Chinese capital figures and the
// page numbers. A site that already has a template, a stored design or
// print settings of its own for the name keeps what it has.

#include "framework/printing/PrintHeader.h"
#include "framework/printing/ReportModel.h"

#include <QString>

namespace core {
class TDM;
}
namespace db {
class Dataset;
struct FieldDef;
}

namespace printing {

// The print format of a number field that the window shows through a
// decimals mask ("0.00", "#,##0.00": 25 as 25.00): the same decimals; of
// one shown through a whole-number mask ("0000": 1 as 0001; "#,##0"; "#",
// no decimals: 0.5 as 1, 0 blank) the same digits. A date the window shows
// through a format ("yyyy-MM-dd": the day without its time) prints through
// the same format. Empty for other fields.
DisplayFormat fieldNumberFormat(const db::FieldDef& f);

// The printed title of a main document's report name ("销售发货管理" ->
// "销售发货单"); empty for every other report.
QString defaultTemplateTitle(const QString& reportName);

// The template of a main document over lines (whose fields choose the
// capital-figures line) under the given header.
Report defaultTemplate(const QString& title, const QList<HeaderField>& header, const db::Dataset* lines,
                       const db::Dataset* master = nullptr);

// Writes AppPath + PrintSetFolder + reportName + ".fr3" for a main document
// the site has nothing for, from the print context (header and lines) as the
// window set it; true when a template was written.
bool installDefaultTemplate(core::TDM& dm, const QString& reportName);

// The header fields laid out in rows of three (a wide field on a row of its
// own) from top on band, over width units; returns the height used. A
// number field of master prints with the decimals its window shows.
double addHeaderFields(Report& report, Band& band, double top, double width,
                       const QList<HeaderField>& header, const Font& font, const db::Dataset* master = nullptr);

} // namespace printing
