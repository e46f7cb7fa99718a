// Sizes added to a database in use leave every view as a database gets it
// that had those sizes when it was installed (only the views that follow the
// sizes are made again).

#include "db/Schema.h"
#include "fixtures/FullSchema.h"
#include "fixtures/TestDb.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

void addSizeRows(db::Connection& c, int from, int to)
{
    for (int no = from; no <= to; ++no)
        c.exec(QStringLiteral("INSERT INTO Size (NO, SizeNO, Size) VALUES (:no, :s, :z)"),
               { { QStringLiteral("no"), no }, { QStringLiteral("s"), QStringLiteral("Size%1").arg(no, 2, 10, QLatin1Char('0')) },
                 { QStringLiteral("z"), QString::number(34 + no) } });
}

// Each view's columns and, on PostgreSQL, the text the server keeps.
QMap<QString, QString> views(db::Connection& c)
{
    const QString sql = c.dialect().isPostgres()
        ? QStringLiteral("SELECT relname AS name, pg_get_viewdef(oid) AS def FROM pg_class WHERE relkind = 'v' "
                         "AND relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = current_schema())")
        : QStringLiteral("SELECT name, '' AS def FROM sqlite_master WHERE type = 'view'");
    QMap<QString, QString> out;
    for (const QVariantMap& r : c.rows(sql)) {
        const QString name = r.value(QStringLiteral("name")).toString().toLower();
        out.insert(name, c.columnsOf(name).join(QLatin1Char(',')) + QLatin1Char('\n') + r.value(QStringLiteral("def")).toString());
    }
    return out;
}

} // namespace

TEST(SizeViews, SizesAddedLaterGiveTheViewsOfAnInstallationThatHadThem)
{
    testsupport::TestDatabase atStart;
    testsupport::installFullSchema(atStart.conn());
    addSizeRows(atStart.conn(), 1, 3);
    db::SchemaInstaller(atStart.conn()).install();
    const QMap<QString, QString> expected = views(atStart.conn());
    ASSERT_TRUE(expected.value(QStringLiteral("v_order")).contains(QStringLiteral("size03")));

    testsupport::TestDatabase later;
    db::Connection& c = later.conn();
    testsupport::installFullSchema(c);
    addSizeRows(c, 1, 2);
    db::SchemaInstaller(c).addSizeColumns({ QStringLiteral("Size01"), QStringLiteral("Size02") });
    addSizeRows(c, 3, 3);
    db::SchemaInstaller(c).addSizeColumn(QStringLiteral("Size03"));
    EXPECT_EQ(views(c), expected);
}
