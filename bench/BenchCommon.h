#pragma once
// Shared by the benchmark programs: each measures one path of the program
// against the bare database work of the same result, on SQLite and on
// PostgreSQL (ERP_PG_* as for the tests), and prints "name/backend: ratio".
// Ratios, not times: these machines are shared and noisy.

#include "core/DataModule.h"
#include "core/Prompter.h"
#include "db/Connection.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

class QSqlQuery;

namespace db {
class Dataset;
}
namespace testsupport {
class ModuleDb;
}

namespace bench {

// Median of runs timings of fn, in milliseconds.
double medianMs(int runs, const std::function<void()>& fn);

// Median ratio subject/bare over runs alternating pairs (each pair measured
// back to back, so load on the machine hits both alike).
double medianRatio(int runs, const std::function<void()>& bare, const std::function<void()>& subject,
                   double* bareMs = nullptr, double* subjectMs = nullptr);

// Prints "name/backend: ratio (bare x ms, program y ms, goal <= g)"; a goal of
// 0 marks a comparison shown for information only.
void report(const QString& name, double ratio, double goal, double bareMs, double subjectMs);
// report() of the middle value of each, over runs measured one by one.
void reportMedians(const QString& name, double goal, std::vector<double> ratios, std::vector<double> bareMs,
                   std::vector<double> subjectMs);

// The back end being measured ("sqlite" / "pgsql").
QString backend();

// Runs body once per back end (ERP_TEST_DB set accordingly); PostgreSQL is
// skipped with a note when it cannot be reached. Returns the exit code.
int forEachBackend(int argc, char** argv, const std::function<void()>& body);

// Bytes currently allocated from the heap.
qint64 heapInUse();

// The numbers 1 to upTo as a recursive common table n(i), the head of a
// statement that makes a benchmark's data in bulk.
QString numbers(const QString& upTo);
inline QString numbers(int upTo) { return numbers(QString::number(upTo)); }

// Rows keyed by two columns, with their figures: a window's rows and the
// set-based statement's are compared through these.
using KeyedFigures = std::map<std::pair<qint64, qint64>, std::vector<double>>;
// The statement's columns are the two keys, then figures figure columns;
// any column after them is read, as the window reads it, and dropped.
KeyedFigures readKeyedFigures(db::Connection& c, const QString& sql, int figures);
// The rows of ds keyed by keyA and keyB, with the figures named, in order.
KeyedFigures keyedFigures(const db::Dataset& ds, const QString& keyA, const QString& keyB, const QStringList& figures);

// The size columns of the benchmarks' shoes, Size36 to Size44 in order.
const QStringList& sizeColumns();
// Gives mdb's database exactly those sizes (labels 36 to 44).
void useSizeColumns(testsupport::ModuleDb& mdb);

// Runs sql forward only and hands each row over; then reads the columns
// from `rest` on, so that every column is read, as a window reads them.
void readRows(db::Connection& c, const QString& sql, int rest, const std::function<void(const QSqlQuery&)>& row);

// The prompter of a measured run: a path that asks anything has gone wrong
// for the measurement, so the question ends the run.
class NoQuestions : public core::Prompter {
public:
    int message(const QString& text, const QString&, core::Icon, int, int) override
    {
        throw db::DbError(QStringLiteral("the program asked: ") + text);
    }
    bool input(const QString&, const QString&, QString&) override { return false; }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    bool runDialog(core::DialogForm&) override { return false; }
};

// The data module as the windows of a measured run find it: the program's
// own, asking nothing; given back when this goes.
class MeasuredModule {
public:
    explicit MeasuredModule(core::TDM& dm)
    {
        dm.prompter = &m_prompter;
        core::TDM::setInstance(&dm);
    }
    ~MeasuredModule() { core::TDM::setInstance(nullptr); }
    MeasuredModule(const MeasuredModule&) = delete;
    MeasuredModule& operator=(const MeasuredModule&) = delete;

private:
    NoQuestions m_prompter;
};

} // namespace bench
