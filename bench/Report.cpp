// A 2,000-line list report laid out and written to PDF against fetching
// its rows bare.
#include "BenchCommon.h"

#include "core/DataModule.h"
#include "db/Dataset.h"
#include "framework/printing/FastReportPrint.h"
#include "framework/printing/ReportRender.h"
#include "fixtures/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <zlib.h>

namespace {

// Fills a table, prints it through the grid report into a PDF and compares the time with a plain
// read of the same rows. PrintGridReport() reaches ExportOutput through the registered report
// output, which writes the file and notes success and page count for main() to check and print.
// After the timing, the last file written is read back and measureCompression() works out what its
// compressed streams save and cost.
constexpr int kLines = 2000;

// Stands in for the preview window and its export button: the report it is
// shown is written to PDF from the reference it is handed, as the window
// writes it.
class ExportOutput : public printing::ReportOutput {
public:
    QString path;
    bool written = false;
    size_t pages = 0;
    // The callback is not used, and both routes end in write(), so the file comes out the same
    // whichever one the report takes.
    void preview(const printing::PreparedReport& r, const std::function<void()>&) override { write(r); }
    bool print(const printing::PreparedReport& r) override { return write(r); }

private:
    bool write(const printing::PreparedReport& r)
    {
        pages = r.pages.size();
        written = printing::exportPdf(r, path);
        return written;
    }
};

// What compression does for a written PDF: its Flate streams inflated (the
// size without compression) and deflated again as the writer does (the time
// compression costs). The writer cannot be told to skip compressing, so the
// trade is measured on its output.
struct CompressionTrade {
    qint64 compressed = 0;
    qint64 raw = 0;
    double deflateMs = 0;
};

CompressionTrade measureCompression(const QByteArray& pdf)
{
    CompressionTrade t;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream", at)) >= 0) {
        // "endstream" contains the keyword as well; step over it, or its tail would be taken for
        // the start of a stream.
        if (at >= 3 && pdf.mid(at - 3, 3) == "end") {
            at += 6;
            continue;
        }
        // The nearest "obj" before the keyword opens the stream's own object, so the text between
        // them holds its dictionary and no other stream's filter.
        const qsizetype dictStart = pdf.lastIndexOf("obj", at);
        const bool flate = dictStart >= 0 && pdf.mid(dictStart, at - dictStart).contains("/FlateDecode");
        qsizetype begin = at + 6;
        // The data starts after the line end that follows the keyword, either CR LF or a lone LF.
        if (pdf.at(begin) == '\r')
            ++begin;
        if (pdf.at(begin) == '\n')
            ++begin;
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        // Moves past the 9 letters of "endstream" before the filter test, so that skipped streams
        // advance the search too.
        at = end + 9;
        if (!flate)
            continue;
        const QByteArray packed = pdf.mid(begin, end - begin);
        QByteArray raw;
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
        z.avail_in = uInt(packed.size());
        char chunk[65536];
        int rc = Z_OK;
        // Z_OK means there is more to come; the end of the stream or an error ends the loop, and
        // what was inflated until then still counts.
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            rc = inflate(&z, Z_NO_FLUSH);
            // Only the filled part of the buffer is taken: 100,000 raw bytes arrive as 65,536 and
            // then 34,464.
            raw.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        }
        inflateEnd(&z);
        t.compressed += packed.size();
        t.raw += raw.size();
        QElapsedTimer timer;
        timer.start();
        // The worst-case size, so the output always fits. outLen goes in as the capacity and comes
        // back as the length used; only the time is kept, which includes allocating this buffer.
        uLongf outLen = compressBound(uLong(raw.size()));
        QByteArray out(qsizetype(outLen), Qt::Uninitialized);
        compress(reinterpret_cast<Bytef*>(out.data()), &outLen, reinterpret_cast<const Bytef*>(raw.constData()), uLong(raw.size()));
        t.deflateMs += double(timer.nsecsElapsed()) / 1e6;
    }
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::forEachBackend(argc, argv, [] {
        testsupport::TestDatabase tdb;
        db::Connection& c = tdb.conn();
        c.exec(QStringLiteral("CREATE TABLE BenchLines (ProductNO varchar(20), Name varchar(40), Color varchar(20), "
                              "Qty double precision, Price double precision, Amount double precision, Memo varchar(40))"));
        {
            // One transaction for all rows; its block closes before the timed reads begin.
            db::Transaction tx(c);
            QSqlQuery q(c.database());
            q.prepare(QStringLiteral("INSERT INTO BenchLines VALUES (?, ?, ?, ?, ?, ?, ?)"));
            // Product numbers run from P00000 to P01999 without repeats, while names recur every
            // 40 rows and quantities every 17. Amount is Qty times Price, so row 16 has 17 * 88.5
            // = 1504.5.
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
        // The closing slash is needed because the paths below are made by appending to this one.
        dm.AppPath = dir.path() + QLatin1Char('/');
        dm.TempPath = dm.AppPath + QStringLiteral("Temp/");
        dm.CompanyName = QStringLiteral("青石鞋业有限公司");
        dm.form.ReportName = QStringLiteral("出货明细");
        QDir().mkpath(dm.AppPath + QStringLiteral("PrintSet"));
        ExportOutput output;
        printing::setReportOutput(&output);
        // Has no connection: a single posted record held in memory, which serves every run.
        db::Dataset master;
        master.addField(QStringLiteral("BillNO"), db::FieldType::String, 20);
        master.createDataset();
        master.append();
        master.setValue(QStringLiteral("BillNO"), QStringLiteral("XS2612-001"));
        master.post();

        // Gives the values read a use, so that the reading cannot be optimized away.
        qint64 sink = 0;
        auto bare = [&] {
            QSqlQuery q(c.database());
            // Spares the driver from caching rows for scrolling back, which keeps the baseline to
            // the bare fetch.
            q.setForwardOnly(true);
            q.exec(sql);
            const int n = q.record().count();
            while (q.next())
                for (int i = 0; i < n; ++i)
                    sink += q.value(i).isValid();
        };
        // BENCH_REPORT_PDF keeps the written file (to compare renderings of two builds).
        const QString pdf = qEnvironmentVariable("BENCH_REPORT_PDF", dir.filePath(QStringLiteral("out.pdf")));
        // Every run writes to this path, so the last one's file remains. With BENCH_REPORT_PDF
        // set, a later backend replaces the file of an earlier one.
        output.path = pdf;
        auto report = [&] {
            // Opened anew in each run, so the report's time includes its own fetch of the rows.
            db::Dataset lines(&c);
            lines.setSql(sql);
            lines.open();
            // Widths as a window's list gives its columns (in characters):
            // with none, every column prints zero wide and its texts are
            // clipped away.
            const std::pair<const char*, int> widths[] = { { "ProductNO", 10 }, { "Name", 16 }, { "Color", 8 }, { "Qty", 8 },
                                                           { "Price", 8 }, { "Amount", 10 }, { "Memo", 8 } };
            for (const auto& [name, chars] : widths)
                lines.field(QLatin1String(name)).displayWidth = chars;
            dm.print.dsMaster = &master;
            dm.print.dsPrintItem = &lines;
            // Cleared first, so that the success of an earlier run cannot hide a report that wrote
            // nothing.
            output.written = false;
            printing::PrintGridReport(dm, true);
            if (!output.written)
                throw db::DbError(QStringLiteral("no PDF written"));
            // lines ends with this lambda, so its pointer must not stay in dm. master lives on and
            // may remain.
            dm.print.dsPrintItem = nullptr;
        };
        double b = 0, s = 0;
        const double ratio = bench::medianRatio(5, bare, report, &b, &s);
        bench::report(QStringLiteral("report_pdf"), ratio, 30, b, s);
        std::printf("report_pdf_size/%s: %lld kB, %zu pages\n", qPrintable(bench::backend()), QFileInfo(pdf).size() / 1024,
                    output.pages);
        QFile written(pdf);
        // If the file cannot be opened, only the compression figures are left out.
        if (written.open(QIODevice::ReadOnly)) {
            const CompressionTrade t = measureCompression(written.readAll());
            std::printf("report_pdf_compression/%s: streams %lld kB compressed, %lld kB without; compressing costs %.1f ms of %.1f ms\n",
                        qPrintable(bench::backend()), t.compressed / 1024, t.raw / 1024, t.deflateMs, s);
        }
        // output is local to this lambda, so it is unregistered before it goes out of scope.
        printing::setReportOutput(nullptr);
        // sink only grows, by at most 2,000 * 7 = 14,000 a run, so this prints nothing; the test
        // is what makes the sum count as used.
        if (sink < 0)
            std::printf("%lld\n", sink);
    });
}
