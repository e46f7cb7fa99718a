// A delivery note held in 修改 on one workstation while another audits it:
// the save is refused, the audited note keeps what was audited and the
// window keeps its edits. And a save refused because a summary line finds
// no open order line tells so only once its transaction and lock are gone.

#include "fixtures/SalesDb.h"
#include "fixtures/Workstations.h"
#include "framework/GetBase1.h"
#include "sales/Delivery.h"
#include "sales/GetOrder.h"

#include <memory>

namespace {

// Passes every prompt on and notes, for each message, whether the save's
// transaction was still open when it was shown.
class TransactionWatch : public core::Prompter {
public:
    TransactionWatch(core::Prompter& inner, db::Connection& c) : m_inner(inner), m_c(c) {}
    QList<bool> openAtMessage;

    int message(const QString& text, const QString& caption, core::Icon icon, int buttons, int defaultButton) override
    {
        openAtMessage << m_c.inTransaction();
        return m_inner.message(text, caption, icon, buttons, defaultButton);
    }
    bool input(const QString& caption, const QString& prompt, QString& value) override
    {
        return m_inner.input(caption, prompt, value);
    }
    QString openFile(const QString& c, const QString& d, const QString& f) override { return m_inner.openFile(c, d, f); }
    QString saveFile(const QString& c, const QString& d, const QString& f) override { return m_inner.saveFile(c, d, f); }
    QString chooseFolder(const QString& c, const QString& d) override { return m_inner.chooseFolder(c, d); }
    bool runDialog(core::DialogForm& form) override { return m_inner.runDialog(form); }

private:
    core::Prompter& m_inner;
    db::Connection& m_c;
};

class DeliveryTwoEditors : public testsupport::SalesTest {
protected:
    // Plays the picker of action: the order line `line` whole (bbGetMX) or
    // the summary of its product (bbGetHZ).
    static void expectPick(testsupport::ScriptedPrompter& to, const char* action, int line)
    {
        // The line picker keys its rows by order line, the summary picker by product.
        const bool byLine = QLatin1String(action) == QLatin1String("bbGetMX");
        to.expectDialog(QStringLiteral("GetBase1"), [line, byLine](core::DialogForm& f) {
            auto& p = dynamic_cast<framework::TfrmGetBase1&>(f);
            p.setFilterText(QLatin1String(sales::TfrmGetOrder::DateBox), QStringLiteral("0"));
            p.find();
            for (p.AdoGetData.first(); !p.AdoGetData.eof(); p.AdoGetData.next())
                if (byLine ? p.AdoGetData.value(QStringLiteral("ProductID")).toInt() == line
                           : p.AdoGetData.value(QStringLiteral("ProductNO")).toString() == QStringLiteral("A100"))
                    p.DBGridEh1DblClick();
            return true;
        });
    }

    // A saved note of the order line `line` picked whole (action bbGetMX)
    // or as a summary of its product (bbGetHZ).
    void saveNote(const char* action, int line)
    {
        note = std::make_unique<sales::TfrmSale>(dm());
        note->open();
        ASSERT_TRUE(note->runTool(QStringLiteral("bbAddList")));
        note->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        if (note->AdoMaster.asString(QStringLiteral("BillNO")).isEmpty())
            note->AdoMaster.setValue(QStringLiteral("BillNO"), QStringLiteral("F1"));
        expectPick(prompter, action, line);
        ASSERT_TRUE(note->runTool(QLatin1String(action)));
        ASSERT_EQ(note->AdoItem.recordCount(), 1);
        ASSERT_TRUE(note->runTool(QStringLiteral("bbSave")));
        listNO = note->AdoMaster.asString(QStringLiteral("ListNO"));
    }
    double stored(const QString& sql) { return conn().scalar(sql, { { QStringLiteral("l"), listNO } }).toDouble(); }

    std::unique_ptr<sales::TfrmSale> note;
    QString listNO;
};

TEST_F(DeliveryTwoEditors, ANoteAuditedWhileItIsEditedIsNotChangedBySaving)
{
    const int line = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 100, 5 } }).first();
    saveNote("bbGetMX", line);
    ASSERT_TRUE(note->runTool(QStringLiteral("bbEdit")));
    note->AdoItem.first();
    note->AdoItem.edit();
    note->AdoItem.setValue(QStringLiteral("Qty"), 90);
    note->AdoItem.post();
    {
        testsupport::Workstation w(db, 1);
        testsupport::ScriptedPrompter other;
        w.dm.prompter = &other;
        sales::TfrmSale b(w.dm);
        b.open();
        ASSERT_TRUE(b.AdoMaster.locate(QStringLiteral("ListNO"), listNO));
        other.expectMessage(QStringLiteral("真的要审核"), core::Ok);
        ASSERT_TRUE(b.runTool(QStringLiteral("bbCheckup")));
    }
    prompter.expectMessage(QStringLiteral("该单据已被其他工作站审核，不能再修改！您的修改没有保存，请取消后刷新查看。"));
    note->runTool(QStringLiteral("bbSave"));
    EXPECT_TRUE(note->editing());
    note->AdoItem.first();
    EXPECT_EQ(note->AdoItem.asFloat(QStringLiteral("Qty")), 90);
    EXPECT_EQ(stored(QStringLiteral("SELECT State FROM Sale_Master WHERE ListNO = :l")), 1);
    EXPECT_EQ(stored(QStringLiteral("SELECT SUM(Qty) FROM Sale_Item WHERE ListNO = :l")), 100);
    EXPECT_EQ(stored(QStringLiteral("SELECT SUM(Qty) FROM Sale_Detail WHERE ListNO = :l")), 100);
}

TEST_F(DeliveryTwoEditors, AnUnspreadableSummaryLineIsToldAfterTheSavesLock)
{
    const int line = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 100, 5 } }).first();
    saveNote("bbGetHZ", line);
    conn().exec(QStringLiteral("UPDATE Sale_Item SET WhereSQL = ' WHERE a.ProductID IN (1,2'"));
    ASSERT_TRUE(note->runTool(QStringLiteral("bbRefresh")));
    ASSERT_TRUE(note->runTool(QStringLiteral("bbEdit")));
    TransactionWatch watch(prompter, conn());
    dm().prompter = &watch;
    prompter.expectMessage(QStringLiteral("第1行汇总数据未能分配到订单明细，请重新选取！"));
    note->runTool(QStringLiteral("bbSave"));
    dm().prompter = &prompter;
    EXPECT_EQ(watch.openAtMessage, QList<bool>{ false });
    EXPECT_TRUE(note->editing());
    EXPECT_EQ(stored(QStringLiteral("SELECT SUM(Qty) FROM Sale_Detail WHERE ListNO = :l")), 100);
}

// Two clerks press 新建 at the same moment and are offered the same number
// of the day's series; B saves first. A left the number as offered: its save
// takes the series' next free number and says so. The delivery note and the
// stock-out note number their own tables.
TEST_F(DeliveryTwoEditors, ANoteWhoseOfferedNumberWasSavedElsewhereTakesTheNextOne)
{
    dm().sys.isAutoAddBillNoByDate = true;
    const int line = insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1, { { "A100", 100, 5 } }).first();
    using Open = std::unique_ptr<sales::TfrmSale> (*)(core::TDM&);
    const struct Kind {
        const char* name;
        Open open;
        QString master;
    } kinds[] = {
        { "销售发货单", [](core::TDM& d) { return std::make_unique<sales::TfrmSale>(d); }, QStringLiteral("Sale_Master") },
        { "销售出库单", [](core::TDM& d) -> std::unique_ptr<sales::TfrmSale> { return std::make_unique<sales::TfrmSaleOut>(d); },
          QStringLiteral("SaleOut_Master") },
    };
    const QString offered = QStringLiteral("20240305-001"), next = QStringLiteral("20240305-002");
    // A note of the order line picked whole, typed on dm's workstation.
    const auto typed = [line](const Kind& kind, core::TDM& d, testsupport::ScriptedPrompter& to) {
        std::unique_ptr<sales::TfrmSale> n = kind.open(d);
        n->open();
        EXPECT_TRUE(n->runTool(QStringLiteral("bbAddList")));
        n->AdoMaster.setValue(QStringLiteral("IsUseSize"), 0);
        expectPick(to, "bbGetMX", line);
        EXPECT_TRUE(n->runTool(QStringLiteral("bbGetMX")));
        n->AdoItem.edit();
        n->AdoItem.setValue(QStringLiteral("Qty"), 10);
        n->AdoItem.post();
        return n;
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto a = typed(kind, dm(), prompter);
        ASSERT_EQ(a->AdoMaster.asString(QStringLiteral("BillNO")), offered);
        {
            testsupport::Workstation w(db, 1);
            testsupport::ScriptedPrompter other;
            w.dm.prompter = &other;
            auto b = typed(kind, w.dm, other);
            ASSERT_EQ(b->AdoMaster.asString(QStringLiteral("BillNO")), offered);
            ASSERT_TRUE(b->runTool(QStringLiteral("bbSave")));
            ASSERT_FALSE(b->editing());
        }
        prompter.expectMessage(QStringLiteral("单据编号“%1”已被其他单据使用，本单已改用下一个编号“%2”保存。").arg(offered, next));
        ASSERT_TRUE(a->runTool(QStringLiteral("bbSave")));
        EXPECT_FALSE(a->editing());
        EXPECT_EQ(a->AdoMaster.asString(QStringLiteral("BillNO")), next);
        EXPECT_EQ(conn().scalar(QStringLiteral("SELECT BillNO FROM %1 WHERE ListNO = :l").arg(kind.master),
                                { { QStringLiteral("l"), a->AdoMaster.asString(QStringLiteral("ListNO")) } })
                      .toString(),
                  next);
        EXPECT_EQ(prompter.pending(), 0);
    }
}

} // namespace
