#pragma once
// The data module's print context: which report is printed and from what.
// The report name itself is dm.form.ReportName (the window sets it with the
// rest of its context); everything else a print needs lives here.

#include <QString>
#include <memory>

namespace db {
class Dataset;
}

namespace core {

struct PrintContext {
    // Folder of the report files under AppPath ("PrintSet\" + module number +
    // "\" for one print from a form's layout menu). Either slash is accepted.
    QString PrintSetFolder = QStringLiteral("PrintSet/");
    // "SizeNO/label/width/," per printed size column (built by the size grid).
    QString PrintSizeList;
    // Alignment of built size columns and of their sums; a form may set
    // "左对齐" for one print and "居中" back. PrintSumAlign() is the same value
    // under the name the document windows use.
    QString SizeColumnAlign = QStringLiteral("居中");
    QString& PrintSumAlign() { return SizeColumnAlign; }
    // Set by the print setup's preview: the next print reads N + ".tmp".
    bool PreviewFromSetup = false;
    // The designer's save packs the template into N + ".fr8" (set when the
    // design was opened).
    bool SavePackedTemplate = false;

    // Print sources: the header printed as frxDBMaster (unset for lists) and
    // the rows printed as frxDBDetail. Not owned.
    db::Dataset* dsMaster = nullptr;
    db::Dataset* dsPrintItem = nullptr;
    // The field list of a print by grid columns (created by PreparePrintByField)
    // and the report name it was prepared for.
    std::shared_ptr<db::Dataset> cdsPrintField;
    QString PrintFieldReport;

    // Print counting: after a report has been printed, the records of
    // dsPintDateRec (those matching PrintRecFilter when set, else the current
    // one) get PrintCountField + 1, PrintedFlagField on and PrintDateField now.
    db::Dataset* dsPintDateRec = nullptr;
    QString PrintCountField;
    QString PrintedFlagField;
    QString PrintDateField;
    QString PrintRecFilter;
    void clearPrintRecord()
    {
        dsPintDateRec = nullptr;
        PrintCountField.clear();
        PrintedFlagField.clear();
        PrintDateField.clear();
        PrintRecFilter.clear();
    }
};

} // namespace core
