#include "framework/Base2.h"
#include "framework/Base2Private.h"

#include "core/Captions.h"
#include "core/GridModel.h"
#include "core/InputMethod.h"
#include "core/Keys.h"
#include "core/OperationLog.h"
#include "core/Rights.h"
#include "core/Sizes.h"
#include "db/Schema.h"
#include "framework/Find.h"
#include "framework/FindList.h"
#include "framework/LockedSave.h"
#include "framework/QuietWalk.h"
#include "framework/StepError.h"
#include "framework/printing/PrintHeader.h"
#include "framework/printing/PrintService.h"
#include "framework/printing/PrintSettings.h"
#include "framework/printing/ReportServices.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <functional>
#include <utility>

namespace framework {

// ---- copy, find, print, export ------------------------------------------------------

void TfrmBase2::InitNoCopyFields()
{
    for (QString& s : NoCopyFields)
        s.clear();
    NoCopyFields[0] = QStringLiteral("ID");
    NoCopyFields[1] = kListNO;
    NoCopyFields[2] = QStringLiteral("DetailNO");
}

bool TfrmBase2::IsCopyableField(const QString& name) const
{
    for (const QString& s : NoCopyFields)
        if (s == name)
            return false;
    return true;
}

void TfrmBase2::Add_2Click()
{
    QString number;
    if (!m_dm.prompt().input(QStringLiteral("复制单据"), QStringLiteral("请输入被复制的单据号码"), number))
        return;
    std::unique_ptr<db::Dataset> source = core::OpenItemsOfBillNO(m_dm, number, BillFilter);
    if (!source)
        return;
    // Stored fields only, and only those the source lines carry (a column the
    // window adds for display has nothing to copy from).
    // The sizes go in first: each one totals the line anew, and the quantity
    // copied after them stands as the source stored it (a line without sizes
    // keeps its quantity).
    QStringList sizes, fields;
    for (int i = 0; i < AdoItem.fieldCount(); ++i) {
        const db::FieldDef& f = AdoItem.fieldAt(i);
        if (f.kind == db::FieldKind::Data && IsCopyableField(f.name) && source->hasField(f.name))
            (f.tag == core::SizeFieldTag ? sizes : fields) << f.name;
    }
    fields = sizes + fields;
    const int count = source->recordCount();
    AdoItem.disableControls();
    ScopeExit restore([this] {
        AdoItem.enableControls();
        setProgress(0, 0);
        core::ActivateIme(m_dm, m_dm.ImeName);
    });
    setProgress(0, count);
    // The model goes in as the bill copied stored it, beside its product: no
    // look-up, link or hold of the window runs for it (nobody typed it); a
    // window whose lines are tied to source lines brings it in line with
    // them once the row is whole (lineCopied), and the post links the line.
    const int model = AdoItem.fieldIndex(QStringLiteral("ProductNO"));
    QList<db::Bookmark> copied;
    try {
        for (int row = 0; row < count; ++row) {
            AdoItem.append();
            copied << AdoItem.bookmark();
            for (const QString& f : fields) {
                const int i = AdoItem.fieldIndex(f);
                if (i == model)
                    AdoItem.setValueQuietly(i, source->valueAt(row, f));
                else
                    AdoItem.setValue(i, source->valueAt(row, f), true);   // read-only fields are copied too
            }
            if (model >= 0 && fields.contains(AdoItem.fieldAt(model).name))
                AdoItem.recalculate();
            lineCopied();
            setProgress(row + 1, count);
        }
    } catch (...) {
        // A copy that stops half-way takes back the lines it added, so the
        // bill holds what it held before rather than part of the source.
        if (isEditingState(AdoItem))
            AdoItem.cancel();
        for (db::Bookmark b : copied) {
            if (AdoItem.bookmarkValid(b)) {
                AdoItem.gotoBookmark(b);
                AdoItem.remove();
            }
        }
        throw;
    }
    AdoItem.first();
}

void TfrmBase2::bbFindClick()
{
    TfrmFind finder(m_dm, m_dm.print.dsPrintItem ? m_dm.print.dsPrintItem : &AdoItem);
    finder.FormActivate();
    m_dm.prompt().runDialog(finder);
}

void TfrmBase2::bbFilterClick()
{
    if (!toolState(QStringLiteral("bbFilter")).enabled)
        return;
    TfrmFindList finder(m_dm);
    finder.LoadFieldList(&AdoMaster, &AdoItem);
    finder.FormActivate();
    m_dm.form.FindWhere.clear();
    if (!m_dm.prompt().runDialog(finder))
        return;
    const QString view = checkedTable(m_dm.form.FindView);
    AdoMaster.close();
    keepFirstTwoLines(AdoMaster);
    AdoMaster.sql() << QStringLiteral("WHERE ListNO IN")
                    << QStringLiteral("(SELECT ListNO From %1%2)").arg(view, m_dm.form.FindWhere)
                    << m_dm.form.ListTailSQL;
    AdoMaster.open();
}

QString TfrmBase2::printReportName(bool forPrint) const
{
    if (forPrint && !PrintKey.isEmpty())
        return PrintKey;
    QString name = m_caption + ReportSuffix;
    const QString sizeField = QStringLiteral("IsUseSize");
    if (AdoMaster.active() && !AdoMaster.isEmpty() && AdoMaster.hasField(sizeField)
        && (!forPrint || AdoMaster.field(sizeField).tag == 0) && !AdoMaster.asBool(sizeField) && !billUsesSizes()) {
        const QString variant = name + QStringLiteral("_无尺码");
        if (printing::isSafeReportName(variant)
            && QFileInfo::exists(printing::reportFile(m_dm, variant, QStringLiteral(".dat"))))
            name = variant;
    }
    return name;
}

void TfrmBase2::bbPrintClick()
{
    m_dm.form.ReportName = printReportName(true);
    const QuietWalk walk(AdoItem);
    const ScopeExit restore([this] {
        m_dm.form.ReportName = m_caption;
        ReportSuffix.clear();
    });
    if (!toolState(QStringLiteral("bbPrint")).enabled)
        return;
    ToolState st = toolState(QStringLiteral("bbPrint"));
    st.enabled = false;
    setToolState(QStringLiteral("bbPrint"), st);
    ScopeExit buttons([this] { UpdateBillButtons(editing()); });

    core::GridModel grid;
    fillLineGrid(grid);
    listPrintedSizes(grid);
    printRows(&AdoItem, &grid);
}

bool TfrmBase2::billPrinted(int row) const
{
    const QString times = QStringLiteral("PrintTimes");
    return CountPrints && AdoMaster.active() && row >= 0 && row < AdoMaster.fetchedCount() && AdoMaster.hasField(times)
        && AdoMaster.valueAt(row, times).toInt() > 0;
}

namespace {

QList<printing::HeaderField> printedHeader(const db::Dataset& master, const QList<HeaderEditor>& editors)
{
    // What the header panel shows, as text: ticks and code lists (printed as
    // bare codes) are left to designed templates.
    QList<printing::HeaderField> header;
    if (!master.active())
        return header;
    for (const HeaderEditor& e : editors) {
        if (e.field.isEmpty() || !master.hasField(e.field) || e.kind == EditorKind::Check || e.kind == EditorKind::CodeName)
            continue;
        const QString caption = editorCaption(e);
        if (caption.isEmpty())
            continue;
        const db::FieldDef& f = master.field(e.field);
        header.append({ caption, f.name, e.kind == EditorKind::Date || f.type == db::FieldType::DateTime,
                        e.kind == EditorKind::Memo || e.columnSpan > 1 });
    }
    return header;
}

} // namespace

void TfrmBase2::printRows(db::Dataset* lines, const core::GridModel* grid)
{
    printing::PrintJob job;
    job.reportName = m_dm.form.ReportName;
    job.master = &AdoMaster;
    job.lines = lines;
    job.grid = grid;
    job.preview = toolState(QStringLiteral("bbIsPrintPreview")).checked;
    // Counting writes the header afterwards; a bill being edited is printed
    // as it stands but not written, or its unchecked edits would be saved.
    const bool canWrite = !editing() && AdoMaster.active() && !AdoMaster.isEmpty();
    if (CountPrints && canWrite)
        job.countOn = &AdoMaster;
    printing::setPrintHeader(m_dm, printedHeader(AdoMaster, headerEditors));
    printing::printReport(m_dm, job);
    if (canWrite && AdoMaster.hasPendingUpdates())
        AdoMaster.applyUpdates(masterTableName(), { kListNO });
}

void TfrmBase2::bbPrintSetupClick()
{
    m_dm.form.ReportName = printReportName(false);
    ScopeExit restore([this] {
        m_dm.form.ReportName = m_caption;
        ReportSuffix.clear();
    });
    printing::showPrintSetup(m_dm, m_dm.form.ReportName, &AdoMaster, &AdoItem);
}

void TfrmBase2::bbSaveAsClick()
{
    db::Dataset* rows = m_dm.print.dsPrintItem ? m_dm.print.dsPrintItem : &AdoItem;
    core::GridModel grid;
    if (rows == &AdoItem)
        fillLineGrid(grid);
    printing::exportToExcel(m_dm, m_dm.form.ReportName, rows, rows == &AdoItem ? &grid : nullptr);
}

void TfrmBase2::bbIsPrintPreviewClick()
{
    core::WritePrintPreview(m_dm, m_dm.UserConfigFile, toolState(QStringLiteral("bbIsPrintPreview")).checked);
}

} // namespace framework
