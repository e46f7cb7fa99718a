// A 2,000-line list report laid out and written to PDF against fetching
// its rows bare.
#include "BenchCommon.h"

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/ReportRender.h"
#include "fixtures/TestDb.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

constexpr int kLines = 2000;

class KeepOutput : public printing::ReportOutput {
public:
    printing::PreparedReport last;
    void preview(const printing::PreparedReport& r, const std::function<void()>&) override { last = r; }
    bool print(const printing::PreparedReport& r) override
    {
        last = r;
        return true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        testsupport::TestDatabase tdb;
        db::Connection& c = tdb.conn();
        c.exec(QStringLiteral("CREATE TABLE BenchLines (ProductNO varchar(20), Name varchar(40), Color varchar(20), "
                              "Qty double precision, Price double precision, Amount double precision, Memo varchar(40))"));
        {
            db::Transaction tx(c);
            QSqlQuery q(c.database());
            q.prepare(QStringLiteral("INSERT INTO BenchLines VALUES (?, ?, ?, ?, ?, ?, ?)"));
            for (int r = 0; r < kLines; ++r) {
                q.addBindValue(QStringLiteral("P%1").arg(r, 5, 10, QLatin1Char('0')));
                q.addBindValue(QStringLiteral("男式休闲皮鞋%1").arg(r % 40));
                q.addBindValue(QStringLiteral("黑色"));
                q.addBindValue(double(r % 17 + 1));
                q.addBindValue(88.5);
                q.addBindValue((r % 17 + 1) * 88.5);
                q.addBindValue(QStringLiteral("加急"));
                if (!q.exec())
                    throw db::DbError(q.lastError().text());
            }
            tx.commit();
        }
        const QString sql = QStringLiteral("SELECT *\nFROM BenchLines");

        QTemporaryDir dir;
        core::TDM dm;
        core::FixedClock clock(QDateTime(QDate(2026, 12, 1), QTime(9, 0)));
        dm.clock = &clock;
        dm.AppPath = dir.path() + QLatin1Char('/');
        dm.TempPath = dm.AppPath + QStringLiteral("Temp/");
        dm.CompanyName = QStringLiteral("青石鞋业有限公司");
        dm.form.ReportName = QStringLiteral("出货明细");
        QDir().mkpath(dm.AppPath + QStringLiteral("PrintSet"));
        KeepOutput output;
        printing::setReportOutput(&output);
        db::Dataset master;
        master.addField(QStringLiteral("BillNO"), db::FieldType::String, 20);
        master.createDataset();
        master.append();
        master.setValue(QStringLiteral("BillNO"), QStringLiteral("XS2612-001"));
        master.post();

        qint64 sink = 0;
        auto bare = [&] {
            QSqlQuery q(c.database());
            q.setForwardOnly(true);
            q.exec(sql);
            const int n = q.record().count();
            while (q.next())
                for (int i = 0; i < n; ++i)
                    sink += q.value(i).isValid();
        };
        const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
        auto report = [&] {
            db::Dataset lines(&c);
            lines.setSql(sql);
            lines.open();
            dm.print.dsMaster = &master;
            dm.print.dsPrintItem = &lines;
            printing::PrintGridReport(dm, true);
            if (!printing::exportPdf(output.last, pdf))
                throw db::DbError(QStringLiteral("no PDF written"));
            dm.print.dsPrintItem = nullptr;
        };
        double b = 0, s = 0;
        const double ratio = bench::medianRatio(5, bare, report, &b, &s);
        bench::report(QStringLiteral("report_pdf"), ratio, 30, b, s);
        std::printf("report_pdf_size/%s: %lld kB, %zu pages\n", qPrintable(bench::backend()), QFileInfo(pdf).size() / 1024,
                    output.last.pages.size());
        printing::setReportOutput(nullptr);
        if (sink < 0)
            std::printf("%lld\n", sink);
    });
}
