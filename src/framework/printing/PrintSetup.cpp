/*
 * Holds the editable state of one report's print setup and moves it between the settings files,
 * the print dataset and the preview. load or loadDefaults fills settings, the dialog changes them
 * in place, and saveDat or preview writes them out under the name taken at construction. The first
 * entry of m_papers is the custom paper throughout; loading copies the stored page size into it
 * and replacing the printer's papers keeps it.
 */
#include "framework/printing/PrintSetup.h"

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "db/NumberList.h"
#include "framework/printing/FastReportPrint.h"

#include <cmath>

namespace printing {

// Copies the report name, so a later change of form.ReportName does not redirect this model. The
// custom paper is added here because the load methods call front() on the list.
PrintSetupModel::PrintSetupModel(core::TDM& dm) : m_dm(dm), m_name(dm.form.ReportName)
{
    m_papers.push_back(PaperEntry{ QStringLiteral("自定义纸张"), 0, settings.PageWidth, settings.PageLength });
}

void PrintSetupModel::load()
{
    settings = readPrintSettings(reportFile(m_dm, m_name, QStringLiteral(".dat")), m_name, SettingsReader::Setup, m_dm.CompanyName);
    // No stored columns means the list is built from the dataset. Otherwise only entries of kind 0
    // are looked up, since 0 is also what an absent Kind key reads as; a stored kind other than 0
    // is kept.
    if (settings.ColCount == 0) {
        columnsFromDataset();
    } else if (db::Dataset* ds = m_dm.print.dsPrintItem) {
        for (ColumnEntry& c : settings.columns)
            if (c.Kind == 0 && !c.FieldName.isEmpty() && ds->hasField(c.FieldName))
                c.Kind = fieldKind(int(ds->field(c.FieldName).type));
    }
    m_papers.front().width = settings.PageWidth;
    m_papers.front().height = settings.PageLength;
}

void PrintSetupModel::loadDefaults()
{
    // The empty file name leads to the reader's defaults for a missing file. That path leaves
    // isPrintByField unset for Setup, hence the assignment that follows.
    settings = readPrintSettings(QString(), m_name, SettingsReader::Setup, m_dm.CompanyName);
    settings.isPrintByField = 0;
    columnsFromDataset();
    m_papers.front().width = settings.PageWidth;
    m_papers.front().height = settings.PageLength;
}

void PrintSetupModel::initColumnsFromDataset() { columnsFromDataset(); }

// Replaces the whole list, so edits to columns are lost, and without a dataset the list ends up
// empty. Fields with a nonzero tag are left out, while invisible ones are listed but not ticked
// for printing.
void PrintSetupModel::columnsFromDataset()
{
    settings.columns.clear();
    db::Dataset* ds = m_dm.print.dsPrintItem;
    if (!ds)
        return;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        const db::FieldDef& f = ds->fieldAt(i);
        if (f.tag != 0)
            continue;
        ColumnEntry c;
        c.FieldName = f.name;
        c.DispName = f.label().trimmed();
        c.Width = fieldPrintWidth(f);
        c.IsPrint = f.visible;
        c.Kind = fieldKind(int(f.type));
        // Needs the width set above, because text and date columns are aligned by it.
        c.Align = fieldAlign(int(f.type), c.Width);
        c.Wrap = QStringLiteral("不换行");
        if (c.Kind == 3)
            c.Expr = QStringLiteral("/,√");
        settings.columns.push_back(c);
    }
}

void PrintSetupModel::save(const QString& file) const
{
    writePrintSettings(file, m_name, settings);
}

void PrintSetupModel::saveDat() { save(reportFile(m_dm, m_name, QStringLiteral(".dat"))); }

// The .tmp file must be written before the print starts, and a failure to build its path leaves
// the flag untouched. The form's report name is switched to this model's for the duration of the
// call.
void PrintSetupModel::preview()
{
    save(reportFile(m_dm, m_name, QStringLiteral(".tmp")));
    m_dm.print.PreviewFromSetup = true;
    const QString saved = m_dm.form.ReportName;
    m_dm.form.ReportName = m_name;
    struct Restore {
        core::TDM& dm;
        QString name;
        // Runs on leaving the function, also when PrintGridReport throws, so the form gets its own
        // report name back.
        ~Restore() { dm.form.ReportName = name; }
    } restore{ m_dm, saved };
    PrintGridReport(m_dm, true);
}

void PrintSetupModel::setPrinterPapers(const std::vector<PaperEntry>& papers)
{
    // Drops the previous printer's papers but keeps the custom entry, which leaves room for 254
    // others.
    m_papers.resize(1);
    for (const PaperEntry& p : papers) {
        if (m_papers.size() >= 255)
            break;
        m_papers.push_back(p);
    }
}

int PrintSetupModel::selectedPaper() const
{
    // Starts at 1 because the custom entry is the fallback, not a candidate. Of several papers
    // with the same name the first wins.
    for (size_t i = 1; i < m_papers.size(); ++i)
        if (m_papers[i].name == settings.DefaultPaperName)
            return int(i);
    return 0;
}

QStringList PrintSetupModel::masterFields() const
{
    QStringList names;
    if (db::Dataset* ds = m_dm.print.dsMaster)
        names = ds->fieldNames();
    return names;
}

QString PrintSetupModel::appendFields(const QString& text, const QStringList& names)
{
    if (names.isEmpty())
        return text;
    // The spacing goes between the chosen names only; the first one follows text directly.
    return text + names.join(QStringLiteral("+Space(50)+"));
}

// per is the number of stored units in a centimetre and must not be 0: paper 2970 with 100 gives
// "29.70", a margin of 5 with 10 gives "0.50".
QString PrintSetupModel::cmText(int tenths, int per)
{
    return QString::asprintf("%.2f", double(tenths) / per);
}

bool PrintSetupModel::paperFromCm(const QString& text, int& tenthMM)
{
    double v = 0;
    // The limit keeps the product at or below 1e8, which fits an int. On failure tenthMM keeps its
    // old value.
    const bool ok = db::ParseNumber(text, &v) && std::abs(v) < 1e6;
    // Rounded, not cut off: 1.15 * 100 is slightly below 115 in binary and would otherwise become
    // 114.
    if (ok)
        tenthMM = int(std::lround(v * 100));
    return ok;
}

// Same rules as paperFromCm but in whole millimetres, so a second decimal is rounded: 0.8 gives 8
// and 1.25 gives 13.
bool PrintSetupModel::marginFromCm(const QString& text, int& mm)
{
    double v = 0;
    const bool ok = db::ParseNumber(text, &v) && std::abs(v) < 1e6;
    if (ok)
        mm = int(std::lround(v * 10));
    return ok;
}

} // namespace printing
