#pragma once
// The data module's services around printing, as free functions over TDM
// (namespace core, like the other data-module topic files): the per-user
// preview switch, the field list of a print by grid columns, the designer's
// save, the template password, the export of the print rows to Excel, the
// extra layouts of a form, and print counting after a report was printed.

#include "framework/printing/ReportFunctions.h"
#include "framework/printing/ReportModel.h"

#include <QString>
#include <QStringList>

namespace core {

class TDM;
class GridModel;

// [打印预览] ReportName of the per-user settings file; default True.
void WritePrintPreview(TDM& dm, const QString& settingsFile, bool flag);
bool ReadPrintPreview(TDM& dm, const QString& settingsFile);
// The same on dm.UserConfigFile.
void WritePrintPreview(TDM& dm, bool flag);
bool ReadPrintPreview(TDM& dm);

// Fills dm.print.cdsPrintField for dm.form.ReportName from the grid's
// visible columns (or the settings file's column entries), when the report
// has a template; otherwise nothing happens.
void PreparePrintByField(TDM& dm, const GridModel& grid);

// The designer's save of a design; true when it was stored. loadedFrom is
// the .fr3 the design was opened from (used when it is saved in place).
bool frxDesigner1SaveReport(TDM& dm, const printing::Report& report, const QString& loadedFrom);

// The password of packed templates (a setting; never shown or logged).
QString GetTemplatePassword(const TDM& dm);
// Called after a template was prepared; does nothing.
void EmptyPrintHook(TDM& dm);

// Asks for a file and exports the print rows (dm.print.dsPrintItem). The
// content is an .xlsx workbook: a name ending in ".xls" is saved as ".xlsx",
// and the user is told the name the file got.
void ExportToExcel(TDM& dm, const GridModel* grid = nullptr);
// Writes the print rows into file as one sheet titled ReportName and, when
// open is true, opens it with its program: the columns the grid shows (the
// grid over the print rows), else every visible field. Throws
// printing::PrintError when the file cannot be written.
void ExportPrintItemsToXls(TDM& dm, const QString& file, bool open = true, const GridModel* grid = nullptr);

// Appends the names (without extension) of folder's files whose upper-cased
// extension equals ext (".FR3", ".DAT").
void ListFilesByExt(const QString& folder, QStringList& list, const QString& ext);

// The after-print event: raises the print count (and sets the printed flag
// and date) of the print-record rows; nothing when no count field is set.
void frxReport1PrintReport(TDM& dm);

} // namespace core
