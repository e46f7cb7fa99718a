/*
 * Runs the grid print against in-memory data and hands the prepared report back to the test. SetUp
 * points the data module at the temporary folder, the clock and both datasets, and registers the
 * capturing output through setReportOutput. A test then fills rows with addLines, may store
 * settings with writeDat, and calls print, which returns the report captured last. Settings have
 * to be written before the print they are meant to affect.
 */
#pragma once
// A data module set up for printing into a temporary program folder: a
// header and a line dataset held in memory, a fixed clock, and an output that
// keeps the prepared pages instead of showing them.

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "framework/printing/FastReportPrint.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace printtest {

class CaptureOutput : public printing::ReportOutput {
public:
    // Grows by one with each preview or print call, so its size also tells how often a report came
    // out.
    std::vector<printing::PreparedReport> shown;
    bool printFromPreview = false;   // the user presses 打印 in the preview
    bool printerWorks = true;
    int printed = 0;
    // The report is stored before done runs, and done runs before preview returns, so whatever it
    // triggers already finds the report in shown.
    void preview(const printing::PreparedReport& r, const std::function<void()>& done) override
    {
        shown.push_back(r);
        if (printFromPreview) {
            ++printed;
            done();
        }
    }
    // A failed print is still recorded in shown; just the printed count stays put.
    bool print(const printing::PreparedReport& r) override
    {
        shown.push_back(r);
        if (printerWorks)
            ++printed;
        return printerWorks;
    }
    // Needs at least one captured report, as back() on an empty vector is undefined.
    const printing::PreparedReport& last() const { return shown.back(); }
};

class PrintFixture : public ::testing::Test {
protected:
    core::TDM dm;
    core::FixedClock clock;
    QTemporaryDir dir;
    CaptureOutput output;
    db::Dataset master;
    db::Dataset lines;

    void SetUp() override
    {
        dm.clock = &clock;
        // The trailing slash matters: the paths below are joined by plain concatenation.
        dm.AppPath = dir.path() + QLatin1Char('/');
        dm.TempPath = dm.AppPath + QStringLiteral("Temp/");
        dm.UserConfigFile = dm.AppPath + QStringLiteral("UserConfig/system.qdx");
        dm.CompanyName = QStringLiteral("青石鞋业有限公司");
        dm.form.ReportName = QStringLiteral("销售订单");
        QDir().mkpath(dm.AppPath + QStringLiteral("PrintSet"));
        printing::setReportOutput(&output);

        master.addField(QStringLiteral("BillNO"), db::FieldType::String, 20);
        master.addField(QStringLiteral("Phone"), db::FieldType::String, 20);
        master.addField(QStringLiteral("PrintTimes"), db::FieldType::Integer);
        master.createDataset();
        master.append();
        master.setValue(QStringLiteral("BillNO"), QStringLiteral("XS2612-001"));
        master.setValue(QStringLiteral("Phone"), QStringLiteral("0577-8888"));
        master.setValue(QStringLiteral("PrintTimes"), 0);
        master.post();

        addLineField(QStringLiteral("ProductNO"), db::FieldType::String, QStringLiteral(" 货号 "), 16);
        addLineField(QStringLiteral("Qty"), db::FieldType::Float, QStringLiteral("数量"), 8);
        addLineField(QStringLiteral("IsUrgent"), db::FieldType::Bool, QStringLiteral("加急"), 4);
        // Adds Size01 to Size07, hidden from the start; a test that wants them visible has to
        // switch them on.
        for (int i = 1; i <= 7; ++i) {
            db::FieldDef& f = lines.addField(QStringLiteral("Size0%1").arg(i), db::FieldType::Float);
            f.tag = 8;
            f.visible = false;
            f.displayWidth = 4;
        }
        lines.createDataset();
        dm.print.dsMaster = &master;
        dm.print.dsPrintItem = &lines;
    }

    // The output is a member of the fixture, so the global pointer is cleared before the object it
    // points to is destroyed.
    void TearDown() override { printing::setReportOutput(nullptr); }

    void addLineField(const QString& name, db::FieldType t, const QString& label, int width)
    {
        db::FieldDef& f = lines.addField(name, t);
        f.displayLabel = label;
        f.displayWidth = width;
    }

    // Rows "P001" ... with Qty 1, 2, 3 ... and alternating IsUrgent.
    void addLines(int count)
    {
        // With r = 2 the row is P003, Qty 3, IsUrgent 0. Numbering restarts on each call, so a
        // second call repeats P001.
        for (int r = 0; r < count; ++r) {
            lines.append();
            lines.setValue(QStringLiteral("ProductNO"), QStringLiteral("P%1").arg(r + 1, 3, 10, QLatin1Char('0')));
            lines.setValue(QStringLiteral("Qty"), double(r + 1));
            lines.setValue(QStringLiteral("IsUrgent"), r % 2);
            for (int i = 1; i <= 7; ++i)
                lines.setValue(QStringLiteral("Size0%1").arg(i), double(i));
            lines.post();
        }
        lines.first();
    }

    QString file(const QString& suffix) const { return dm.AppPath + QStringLiteral("PrintSet/") + dm.form.ReportName + suffix; }

    // Writes [ReportName] keys into the settings file.
    void writeDat(const QList<QPair<QString, QString>>& keys, const QString& suffix = QStringLiteral(".dat"))
    {
        db::IniFile ini(file(suffix));
        for (const auto& kv : keys)
            ini.writeString(dm.form.ReportName, kv.first, kv.second);
    }

    // The reference points into output.shown, and a later print may reallocate that vector; copy
    // the report to compare two runs.
    const printing::PreparedReport& print(bool preview = true)
    {
        printing::PrintGridReport(dm, preview);
        return output.last();
    }
};

} // namespace printtest
