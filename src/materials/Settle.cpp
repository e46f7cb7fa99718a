#include "materials/Settle.h"

#include "core/Login.h"
#include "core/Sizes.h"
#include "db/Dataset.h"
#include "framework/ToolForm.h"
#include "materials/BatchAllocation.h"
#include "materials/StockProcedures.h"

namespace materials {

namespace {
bool isOutgoingLineTable(const QString& t)
{
    return t == QLatin1String("GoodsOut_Item") || t == QLatin1String("GoodsMove_Item") || t == QLatin1String("GoodsOutTW_Item");
}
} // namespace

TfrmSettle::TfrmSettle(core::TDM& dm, QObject* parent) : QObject(parent), m_dm(dm) {}

void TfrmSettle::FormShow()
{
    const QDate monthBefore = m_dm.clk().today().addDays(-30);
    fromDate = core::FirstDayOfMonth(monthBefore);
    toDate = core::LastDayOfMonth(monthBefore);
    m_running = false;
    m_stop = false;
    Q_EMIT changed();
}

void TfrmSettle::FormActivate()
{
    m_dm.form.QtyField = QStringLiteral("Qty");
}

void TfrmSettle::bbExitClick()
{
    if (m_running) {
        m_stop = true;
        Q_EMIT changed();
        return;
    }
    Q_EMIT closeRequested();
}

void TfrmSettle::pump()
{
    Q_EMIT changed();
    if (processEvents)
        processEvents();
}

void TfrmSettle::bbRunClick()
{
    if (m_running)
        return;   // 运行 is disabled during a run
    // The material edit takes material numbers only; they reach SQL as numbers.
    QList<int> goods;
    if (!parseGoodsNumbers(QString(goodsKeys).replace(QChar(0xFF0C), QLatin1Char(',')), goods)) {
        m_dm.prompt().warn(QStringLiteral("“指定物料编号”只能输入用逗号分隔的物料编号（数字），例如：31,23,45"));
        return;
    }
    QStringList numbers;
    for (int n : goods)
        numbers << QString::number(n);
    const QString goodsList = numbers.join(QLatin1Char(','));

    m_running = true;
    m_stop = false;
    lineProgress = lineCount = docProgress = docCount = 0;
    framework::ScopeExit idle([this] {
        m_running = false;
        Q_EMIT changed();
    });
    Q_EMIT changed();

    db::Connection& c = m_dm.conn();
    db::Dataset charges;
    NewChargeDataset(m_dm, charges);
    BatchSpreader spreader(m_dm, charges, false);

    QString where = QStringLiteral(" WHERE Create_Date >= :a AND Create_Date < :b");
    if (!goodsList.isEmpty()) {
        QStringList any;
        for (const char* t : { "GoodsOut_Item", "GoodsMove_Item", "GoodsOutTW_Item" })
            any << QStringLiteral("ListNO IN (SELECT ListNO FROM %1 WHERE GoodsNO IN (%2))").arg(QLatin1String(t), goodsList);
        where += QStringLiteral(" AND (") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    db::Dataset docs(&c);
    docs.setSql(QStringLiteral("SELECT DepotNO, ListNO, Create_Date, ItemName FROM V_GoodsOutSettle") + where
                + QStringLiteral(" ORDER BY DepotNO, Create_Date, ListNO"));
    docs.setParam(QStringLiteral("a"), c.bindValue(QDateTime(fromDate, QTime(0, 0))));
    docs.setParam(QStringLiteral("b"), c.bindValue(QDateTime(toDate.addDays(1), QTime(0, 0))));
    docs.open();
    docCount = docs.recordCount();
    docLabel = QStringLiteral("总进度：0/%1").arg(docCount);
    pump();

    for (int d = 1; d <= docCount && !m_stop; ++d) {
        docs.setRecNo(d);
        const QString table = docs.asString(QStringLiteral("ItemName"));
        if (!isOutgoingLineTable(table))
            throw db::DbError(QStringLiteral("单据明细表“%1”无效！").arg(table));
        const QString listNO = docs.asString(QStringLiteral("ListNO"));
        const QString depotNO = docs.asString(QStringLiteral("DepotNO"));
        const QDate billDate = docs.asDateTime(QStringLiteral("Create_Date")).date();

        db::Dataset lines(&c);
        lines.setSql(QStringLiteral("SELECT * FROM %1 a WHERE a.ListNO = :l AND COALESCE(a.GIN_ID, 0) = 0"
                                    " AND COALESCE(a.WhereSQL, '') = ''"
                                    " AND NOT EXISTS (SELECT 1 FROM GoodsOutAll_Detail c WHERE c.ListNO = a.ListNO AND c.DetailNO2 = a.DetailNO2)")
                         .arg(table)
                     + (goodsList.isEmpty() ? QString() : QStringLiteral(" AND a.GoodsNO IN (%1)").arg(goodsList))
                     + QStringLiteral(" ORDER BY a.GoodsNO, a.ID"));
        lines.setParam(QStringLiteral("l"), listNO);
        lines.open();
        NewChargeDataset(m_dm, charges);
        spreader.beginDocument(listNO, table);
        lineCount = lines.recordCount();
        lineProgress = 0;
        lineLabel = QStringLiteral("进度：0/%1").arg(lineCount);
        for (int i = 1; i <= lineCount; ++i) {
            lines.setRecNo(i);
            const bool bySizes = core::SumSizeQty(m_dm, lines) != 0;
            spreader.spreadLine(lines, depotNO, billDate, bySizes, true);
            lineProgress = i;
            lineLabel = QStringLiteral("进度：%1/%2").arg(i).arg(lineCount);
            pump();
            if (m_stop)
                break;
        }
        {
            db::Transaction t(c);
            lines.applyUpdates(table, { QStringLiteral("ID") });
            charges.applyUpdates(QStringLiteral("GoodsOutAll_Detail"));
            t.commit();
        }
        docProgress = d;
        docLabel = QStringLiteral("总进度：%1/%2").arg(d).arg(docCount);
        pump();
    }
    if (!m_stop)
        m_dm.prompt().info(QStringLiteral("数据结转完毕！"));
}

} // namespace materials
