/*
 * Handles the work around a report other than drawing it: remembering the preview choice, building
 * the list of printed columns, saving an edited design, exporting the print data to a workbook and
 * marking records as printed. The steps share state through the TDM they are given:
 * dm.form.ReportName selects the report, and dm.print carries the datasets and options. The
 * datasets behind export and marking must be set and open beforehand; without them the export
 * throws PrintError, while marking quietly returns. Code that moves the cursor or turns off
 * controls puts them back through small local structs, so this also happens when an exception
 * passes through.
 */
#include "framework/printing/ReportServices.h"

#include "core/DataModule.h"
#include "core/GridModel.h"
#include "core/OBRARCompress.h"
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/Fr3.h"
#include "framework/printing/PrintSettings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <xlsxwriter.h>

namespace core {

using printing::PrintError;

namespace {

const QString kPreviewSection = QStringLiteral("打印预览");

// Creates the shared column list on first use and opens it if it is closed. An open list is
// returned with its rows, so a caller that wants a fresh one must empty it. Old definitions are
// cleared first, because adding the fields again would otherwise double them.
db::Dataset& fieldList(TDM& dm)
{
    auto& list = dm.print.cdsPrintField;
    if (!list)
        list = std::make_shared<db::Dataset>();
    if (!list->active()) {
        list->clearFieldDefs();
        list->addField(QStringLiteral("FieldName"), db::FieldType::String, 50);
        list->addField(QStringLiteral("DispName"), db::FieldType::String, 50);
        list->addField(QStringLiteral("Width"), db::FieldType::Integer);
        list->addField(QStringLiteral("Kind"), db::FieldType::Integer);
        list->addField(QStringLiteral("Align"), db::FieldType::String, 10);
        list->addField(QStringLiteral("Wrap"), db::FieldType::String, 10);
        list->addField(QStringLiteral("Expr"), db::FieldType::String, 30);
        list->createDataset();
    }
    return *list;
}

void appendField(db::Dataset& list, const QString& field, const QString& disp, int width, int kind, const QString& align,
                 const QString& wrap, const QString& expr)
{
    list.append();
    list.setValue(QStringLiteral("FieldName"), field);
    list.setValue(QStringLiteral("DispName"), disp);
    list.setValue(QStringLiteral("Width"), width);
    list.setValue(QStringLiteral("Kind"), kind);
    list.setValue(QStringLiteral("Align"), align);
    list.setValue(QStringLiteral("Wrap"), wrap);
    list.setValue(QStringLiteral("Expr"), expr);
    list.post();
}

// A sheet name Excel accepts: at most 31 characters, none of []:*?/\.
QString sheetName(const QString& n)
{
    // Replacement is one for one and comes before the cut, so "A/B:C" becomes "A_B_C". Only an
    // empty name falls back to Sheet1.
    QString s = n;
    for (const QChar c : QStringLiteral("[]:*?/\\"))
        s.replace(c, QLatin1Char('_'));
    s = s.left(31);
    return s.isEmpty() ? QStringLiteral("Sheet1") : s;
}

} // namespace

// Stores the choice as "1" or "0" under the report's name. Without a name there is no key to
// write, so nothing is stored. The folder is created first because the settings file may not exist
// yet.
void WritePrintPreview(TDM& dm, const QString& settingsFile, bool flag)
{
    if (dm.form.ReportName.isEmpty())
        return;
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    db::IniFile ini(settingsFile);
    ini.writeString(kPreviewSection, dm.form.ReportName, flag ? QStringLiteral("1") : QStringLiteral("0"));
}

// Answers true for a report that has no name or no stored entry, so only a stored false value
// turns the result off.
bool ReadPrintPreview(TDM& dm, const QString& settingsFile)
{
    if (dm.form.ReportName.isEmpty())
        return true;
    const db::IniFile ini(settingsFile);
    return ini.readBool(kPreviewSection, dm.form.ReportName, true);
}

void WritePrintPreview(TDM& dm, bool flag) { WritePrintPreview(dm, dm.UserConfigFile, flag); }
bool ReadPrintPreview(TDM& dm) { return ReadPrintPreview(dm, dm.UserConfigFile); }

// Rebuilds the column list for the current report, either from the visible grid columns or from
// the saved settings. If the name is rejected or neither an .fr8 nor an .fr3 template exists, it
// returns early and leaves the previous list and PrintFieldReport as they were, still matching
// each other.
void PreparePrintByField(TDM& dm, const GridModel& grid)
{
    const QString n = dm.form.ReportName;
    if (!printing::isSafeReportName(n))
        return;
    if (!QFileInfo::exists(printing::reportFile(dm, n, QStringLiteral(".fr8")))
        && !QFileInfo::exists(printing::reportFile(dm, n, QStringLiteral(".fr3"))))
        return;
    // When the preview is started from the setup, the settings are read from the .tmp file instead
    // of the stored .dat.
    const QString file = printing::reportFile(dm, n, dm.print.PreviewFromSetup ? QStringLiteral(".tmp") : QStringLiteral(".dat"));
    const printing::PrintSettings s = printing::readPrintSettings(file, n, printing::SettingsReader::FieldList, dm.CompanyName);
    db::Dataset& list = fieldList(dm);
    list.emptyDataset();
    dm.print.PrintFieldReport = n;
    db::Dataset* items = dm.print.dsPrintItem;
    // A missing setting counts as 1, so the grid is the source unless the settings explicitly say
    // 0.
    if (s.isPrintByField.value_or(1) != 0) {
        db::Dataset* ds = grid.dataset;
        for (const GridColumn& c : grid.columns) {
            // The dataset is tested inside the loop, so a grid without one simply gives an empty
            // list.
            if (!c.visible || !ds || !ds->hasField(c.fieldName))
                continue;
            const db::FieldDef& f = ds->field(c.fieldName);
            const int width = printing::fieldPrintWidth(f);
            // Later choices override earlier ones: the Bool default gives way to the column's own
            // footer expression, and a sum footer beats both. A Bool column with sumFooter set
            // therefore ends up with "Sum".
            QString expr = f.type == db::FieldType::Bool ? QStringLiteral("/,√") : QString();
            if (c.sumFooter)
                expr = QStringLiteral("Sum");
            else if (!c.footerExpr.isEmpty())
                expr = c.footerExpr;
            appendField(list, f.name, f.label(), width, printing::fieldKind(int(f.type)), printing::fieldAlign(int(f.type), width), QStringLiteral("不换行"), expr);
        }
        return;
    }
    for (const printing::ColumnEntry& c : s.columns) {
        if (!c.IsPrint)
            continue;
        // Kind 0 is treated as not set and is worked out from the field's type in the print
        // dataset. It stays 0 when that dataset or the field is absent.
        int kind = c.Kind;
        if (kind == 0 && items && !c.FieldName.isEmpty() && items->hasField(c.FieldName))
            kind = printing::fieldKind(int(items->field(c.FieldName).type));
        appendField(list, c.FieldName, c.DispName, c.Width, kind, c.Align, c.Wrap, c.Expr);
    }
}

// Saves the design to one of three places: the ReportTable row, a packed .fr8 archive or a plain
// .fr3 file. The table takes precedence over packing, and loadedFrom matters only for the plain
// file. File failures are reported as false; database exceptions are not caught here.
bool frxDesigner1SaveReport(TDM& dm, const printing::Report& report, const QString& loadedFrom)
{
    const QString n = dm.form.ReportName;
    if (printing::reportsInTable(dm)) {
        db::Connection& c = dm.conn();
        const QByteArray design = printing::writeFr3(report);
        const QDateTime now = dm.clk().now();
        db::Transaction t(c);
        // If several rows carry the same name, the one with the lowest ID is updated and the
        // others are left alone.
        const QVariant id = c.scalar(QStringLiteral("SELECT ID FROM ReportTable WHERE (RptName = :n) ORDER BY ID") + c.dialect().limit(1),
                                     { { QStringLiteral("n"), n } });
        const db::Params p{ { QStringLiteral("n"), n }, { QStringLiteral("d"), design }, { QStringLiteral("t"), now } };
        if (id.isValid() && !id.isNull()) {
            // The id is added to a copy because the INSERT below has no :id placeholder.
            db::Params q = p;
            q.insert(QStringLiteral("id"), id);
            c.exec(QStringLiteral("UPDATE ReportTable SET RptName = :n, RptType = 'fr3', LastDate = :t, RptDesign = :d WHERE ID = :id"), q);
        } else {
            c.exec(QStringLiteral("INSERT INTO ReportTable (RptName, RptType, LastDate, RptDesign) VALUES (:n, 'fr3', :t, :d)"), p);
        }
        t.commit();
        return true;
    }
    if (dm.print.SavePackedTemplate) {
        const QString temp = QDir(dm.TempPath).filePath(n + QStringLiteral(".fr3"));
        const QString packed = QDir(dm.TempPath).filePath(n + QStringLiteral(".fr8"));
        // Deletes both temporary files on every way out, including the early returns. It is
        // declared before either file is written.
        struct Remove {
            QStringList paths;
            ~Remove()
            {
                for (const auto& p : paths)
                    QFile::remove(p);
            }
        } cleanup{ { temp, packed } };
        const QString target = printing::reportFile(dm, n, QStringLiteral(".fr8"));
        QDir().mkpath(dm.TempPath);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!printing::saveFr3File(temp, report))
            return false;
        // An archive left over from an earlier save must not be mixed with the new one.
        QFile::remove(packed);
        try {
            if (!PackFiles(packed, { temp }, GetTemplatePassword(dm)))
                return false;
        } catch (const db::Abort&) {
            return false;   // the archiver has told the user it is missing
        }
        // The new archive replaces the old one only once it is complete, so a
        // failure leaves the previous .fr8, .fr3 and .rar as they were.
        const QString part = target + QStringLiteral(".part");
        // QFile::copy refuses to overwrite, so a leftover .part file would make the copy fail. The
        // .part file sits beside the target, which keeps the final rename within one folder.
        QFile::remove(part);
        if (!QFile::copy(packed, part))
            return false;
        // QFile::rename does not replace an existing file either.
        QFile::remove(target);
        if (!QFile::rename(part, target)) {
            QFile::remove(part);
            return false;
        }
        // The older forms of the template go only after the new archive is in place.
        QFile::remove(printing::reportFile(dm, n, QStringLiteral(".fr3")));
        QFile::remove(printing::reportFile(dm, n, QStringLiteral(".rar")));
        return true;
    }
    // A design opened from a file goes back to that file; otherwise the path is derived from the
    // report name.
    const QString file = loadedFrom.isEmpty() ? printing::reportFile(dm, n, QStringLiteral(".fr3")) : loadedFrom;
    QDir().mkpath(QFileInfo(file).absolutePath());
    return printing::saveFr3File(file, report);
}

QString GetTemplatePassword(const TDM& dm) { return dm.secrets.TemplatePassword; }

void EmptyPrintHook(TDM&) {}

void ExportToExcel(TDM& dm, const GridModel* grid)
{
    // A bare name: the dialog proposes it where the last file was saved, the
    // first on the desktop.
    QString name = dm.prompt().saveFile(QStringLiteral("将数据导出到Excel中"), dm.form.ReportName + QStringLiteral(".xlsx"),
                                        QStringLiteral("Excel文件(*.xlsx)"));
    if (name.isEmpty())
        return;
    // The workbook is always .xlsx: a ".xls" name would give Excel a file
    // whose content does not match its extension.
    const bool renamed = name.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive);
    // "data.xls" becomes "data.xlsx", "data" gets the whole extension, and "data.xlsx" stays as it
    // is.
    if (renamed)
        name += QLatin1Char('x');
    else if (!name.contains(QLatin1String(".xls")))
        name += QStringLiteral(".xlsx");
    // Checked after the name has been corrected, because the final name can differ from the one
    // picked in the dialog.
    if (QFileInfo::exists(name)) {
        if (!dm.prompt().confirm(QStringLiteral("文件已存在，是否覆盖原文件？"), QStringLiteral("系统提示")))
            return;
        QFile::remove(name);
    }
    ExportPrintItemsToXls(dm, name, true, grid);
    if (renamed)
        dm.prompt().message(QStringLiteral("数据已导出到文件：\n%1").arg(QDir::toNativeSeparators(name)),
                            QStringLiteral("系统提示"), Icon::Information, Ok, Ok);
}

// Writes the headings to sheet row 0 and one row per record below them. Throws PrintError when
// there is no open dataset, when the workbook cannot be created or when writing it fails. The file
// is opened only after a successful close.
void ExportPrintItemsToXls(TDM& dm, const QString& file, bool open, const GridModel* grid)
{
    db::Dataset* ds = dm.print.dsPrintItem;
    if (!ds || !ds->active())
        throw PrintError(QStringLiteral("没有可导出的数据。"));
    // The rows are read by index, so the cursor and the grid stay where they are.
    ds->disableControls();
    struct Enable {
        db::Dataset* ds;
        ~Enable() { ds->enableControls(); }
    } enable{ ds };

    const QByteArray path = QFile::encodeName(file);
    lxw_workbook* wb = workbook_new(path.constData());
    if (!wb)
        throw PrintError(QStringLiteral("无法创建文件“%1”。").arg(file));
    const QByteArray title = sheetName(dm.form.ReportName).toUtf8();
    lxw_worksheet* ws = workbook_add_worksheet(wb, title.constData());
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
    lxw_format* headFormat = workbook_add_format(wb);
    format_set_bold(headFormat);

    std::vector<int> fields;
    // The grid decides column order and visibility only if it shows this very dataset. Otherwise
    // the visible flags of the dataset's own fields apply.
    if (grid && grid->dataset == ds) {
        for (const GridColumn& c : grid->columns) {
            const int i = ds->fieldIndex(c.fieldName);
            if (c.visible && i >= 0)
                fields.push_back(i);
        }
    } else {
        for (int i = 0; i < ds->fieldCount(); ++i)
            if (ds->fieldAt(i).visible)
                fields.push_back(i);
    }
    std::vector<double> widths(fields.size(), 4);
    // Widths only grow, from 4 up to a cap of 80. Characters from U+2E80 on, which include the CJK
    // ones, count double: "ID编号" measures 2 + 4 = 6, plus 2 for margin, giving 8.
    auto widen = [&](size_t col, const QString& text) {
        double w = 0;
        for (const QChar ch : text)
            w += ch.unicode() >= 0x2E80 ? 2 : 1;
        widths[col] = std::max(widths[col], std::min(w + 2, 80.0));
    };
    for (size_t c = 0; c < fields.size(); ++c) {
        const QString label = ds->fieldAt(fields[c]).label();
        worksheet_write_string(ws, 0, lxw_col_t(c), label.toUtf8().constData(), headFormat);
        widen(c, label);
    }
    for (int r = 0; r < ds->recordCount(); ++r) {
        for (size_t c = 0; c < fields.size(); ++c) {
            const db::FieldDef& f = ds->fieldAt(fields[c]);
            const QVariant v = ds->valueAt(r, fields[c]);
            const lxw_row_t row = lxw_row_t(r + 1);
            // Null values leave the cell blank, so they stay distinct from zero.
            if (!v.isValid() || v.isNull())
                continue;
            // Written as real numbers so Excel can calculate with them; the display text only
            // serves to estimate the width.
            if (f.type == db::FieldType::Integer || f.type == db::FieldType::Float) {
                worksheet_write_number(ws, row, lxw_col_t(c), v.toDouble(), nullptr);
                widen(c, ds->displayText(r, fields[c]));
            } else if (f.type == db::FieldType::DateTime && v.toDateTime().isValid()) {
                const QDateTime dt = v.toDateTime();
                // A date that does not convert falls through to the text branch. The seconds are
                // passed whole, so milliseconds are dropped. The format produces 19 characters,
                // hence the minimum width of 20.
                lxw_datetime d{ dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
                                double(dt.time().second()) };
                worksheet_write_datetime(ws, row, lxw_col_t(c), &d, dateFormat);
                widths[c] = std::max(widths[c], 20.0);
            } else if (f.type == db::FieldType::Blob) {
                // Blob cells stay blank, although the column keeps its heading.
                continue;
            } else {
                const QString text = ds->displayText(r, fields[c]);
                worksheet_write_string(ws, row, lxw_col_t(c), text.toUtf8().constData(), nullptr);
                widen(c, text);
            }
        }
    }
    for (size_t c = 0; c < fields.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    // libxlsxwriter writes the file and frees the workbook here, so disk errors surface only now
    // and wb must not be used afterwards.
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR)
        throw PrintError(QStringLiteral("导出到“%1”失败：%2").arg(file, QString::fromUtf8(lxw_strerror(err))));
    if (open)
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

// Appends the base names of matching files to the list without clearing it; subfolders are not
// searched. The extension must include its dot, and case is ignored: with ".fr3", "Invoice.FR3"
// adds "Invoice". A missing folder adds nothing.
void ListFilesByExt(const QString& folder, QStringList& list, const QString& ext)
{
    QString dir = folder;
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QDir d(dir);
    if (!d.exists())
        return;
    const QString upperExt = ext.toUpper();
    for (const QFileInfo& fi : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        if (QLatin1Char('.') + fi.suffix().toUpper() != upperExt)
            continue;
        const QString name = fi.fileName();
        list << name.left(name.toUpper().indexOf(upperExt));
    }
}

// Marks printed records by raising the counter, setting the flag and storing the date, for
// whichever of these fields are configured and present. Without PrintRecFilter only the current
// record is marked; with it, the records it selects.
void frxReport1PrintReport(TDM& dm)
{
    PrintContext& p = dm.print;
    db::Dataset* ds = p.dsPintDateRec;
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    if (p.PrintCountField.isEmpty() && p.PrintedFlagField.isEmpty() && p.PrintDateField.isEmpty())
        return;
    // Read once, so records marked in the same run carry the same time.
    const QDateTime now = dm.clk().now();
    auto mark = [&] {
        if (!p.PrintCountField.isEmpty() && ds->hasField(p.PrintCountField))
            ds->setValue(p.PrintCountField, ds->asInt(p.PrintCountField) + 1, true);
        if (!p.PrintedFlagField.isEmpty() && ds->hasField(p.PrintedFlagField))
            ds->setValue(p.PrintedFlagField, 1, true);
        if (!p.PrintDateField.isEmpty() && ds->hasField(p.PrintDateField))
            ds->setValue(p.PrintDateField, now, true);
        // If none of the configured fields exists, nothing was set and the dataset can still be in
        // Browse state, with nothing to post.
        if (ds->state() != db::DatasetState::Browse)
            ds->post();
    };
    if (p.PrintRecFilter.isEmpty()) {
        mark();
        return;
    }
    // Every record the filter selects; the dataset's own filter and position
    // come back afterwards.
    const QString oldFilter = ds->filter();
    const bool oldFiltered = ds->filtered();
    const db::Bookmark here = ds->bookmark();
    ds->disableControls();
    struct Restore {
        db::Dataset* ds;
        QString filter;
        bool filtered;
        db::Bookmark here;
        ~Restore()
        {
            // An exception leaving a destructor would end the program, so it is swallowed here,
            // and the controls are enabled again regardless. The filter is restored before the
            // bookmark, so the position is checked against the original set of records.
            try {
                ds->setFilter(filter);
                ds->setFiltered(filtered);
                if (ds->bookmarkValid(here))
                    ds->gotoBookmark(here);
            } catch (...) {
            }
            ds->enableControls();
        }
    } restore{ ds, oldFilter, oldFiltered, here };
    ds->setFilter(p.PrintRecFilter);
    ds->setFiltered(true);
    // The positions are collected before anything is changed. With a filter such as "flag = 0", a
    // record could drop out as soon as it is marked, and stepping on from there could skip others.
    std::vector<db::Bookmark> rows;
    for (ds->first(); !ds->eof(); ds->next())
        rows.push_back(ds->bookmark());
    for (const db::Bookmark b : rows) {
        // Marking one record may make another bookmark invalid; such records are passed over.
        if (!ds->bookmarkValid(b))
            continue;
        ds->gotoBookmark(b);
        mark();
    }
}

} // namespace core
