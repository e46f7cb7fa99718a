#pragma once
// Output and piece-work entry, 产量录入 (module 804). Two windows share the
// output tables and the wage steps of their base:
//
//   TfrmOutput      an output bill: per line a product, a process (压机 / 出片),
//                   a worker, the pairs made, the reject rate and the labour price;
//                   lines picked from production lines or sample deliveries, or -
//                   in order mode - from sales-order lines and spread over them
//                   at save (Output_Detail)
//   TfrmOutput_LaL  an output card per production line with two workers per
//                   process (OutputCard.h)
//
// The audit writes the bill's piece-work rows into the wage database in its
// own transaction, replacing those of its earlier audit; the un-audit leaves
// them until then (production/PieceWork.h).

#include "framework/Base2.h"
#include "framework/GetBase1.h"
#include "sales/OrderAllocation.h"
#include "sales/OrderOpenQty.h"

#include <functional>

namespace production {

class TfrmOutputBase : public framework::TfrmBase2 {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 804;
    ~TfrmOutputBase() override;

    void open();
    // The wage database is connected when the window opens; false (after the
    // message) when a configured one cannot be reached.
    bool mayOpen();
    // Shows only the bill of this ListNO (a line query's double-click); set before open().
    QString OnlyListNO;

    void FormShow() override;
    void FormActivate() override;
    void bbAddListClick() override;
    void Add_2Click() override;
    void bbCheckupClick() override;
    void bbReCheckupClick() override;
    void bbAlldelClick() override;

protected:
    TfrmOutputBase(core::TDM& dm, const QString& connectionName, QObject* parent);
    // The wage database of the audit; empty after the refusal.
    QString wageDatabase();
    // The order of the first bill list.
    QString m_firstOrder = QStringLiteral("ORDER BY State, BillNO DESC");
    bool m_quiet = false;

private:
    QString m_connectionName;
};

class TfrmOutput : public TfrmOutputBase {
    Q_OBJECT
public:
    explicit TfrmOutput(core::TDM& dm, QObject* parent = nullptr);
    ~TfrmOutput() override;

    // Fixed for the life of the window.
    const bool OrderMode;    // lines from sales-order lines (isUseOrderForOutput)
    const bool OneWorker;    // one worker for the whole bill (isUseOM_EName)

    db::Dataset ADODetail;
    // The process of the last order-mode pick, handed to the next one.
    QString RememberedProcess;
    // The line grid's mouse range (record numbers, start <= end; 0: none yet)
    // and the column of its cursor.
    int MarkFirst = 0;
    int MarkLast = 0;
    QString CurrentColumn;
    void DBGrid1MouseDown(int recNo);
    void DBGrid1MouseUp(int recNo);
    // Run on a picker before it is shown (tests).
    std::function<void(framework::TfrmGetBase1&)> beforePick;

    QList<framework::ToolItem> toolItems() const override;
    // The tool items the header's two pick buttons carry: the mode's two
    // pick actions, none for a one-worker bill (its shortcuts still pick).
    QStringList headerPicks() const;

    void FormShow() override;
    void AdoItemAfterOpen() override;
    void AdoItemBeforePost() override;
    void bbAddListClick() override;
    void bbSaveClick() override;
    void lineCopied() override;

    void bbGetExecute();        // Ctrl+O production lines
    void bbGetSaleExecute();    // Alt+O sample deliveries
    void bbGetMXExecute();      // Ctrl+M single order lines
    void bbGetHZExecute();      // Ctrl+H order summaries
    void bbRedoExecute();       // Ctrl+R duplicate the current line
    void bbTheSameExecute();    // Ctrl+G the start row's worker down the range
    void bbgetMPriceExecute();  // Ctrl+T labour prices over the range

private:
    enum class Pick { Lines, Samples, OrderLines, OrderTotals };
    void runPick(Pick kind);
    void takeRow(Pick kind, const framework::TfrmGetBase1& picker, const db::Dataset& row, const QString& summaryWhere,
                 sales::OverTaken& overTaken);
    QString summaryLines(const db::Dataset& row, const QString& summaryWhere) const;
    bool checkLines();
    // What the current line's source lines (order lines in order mode, else
    // production lines) have open for its process, as a raised part takes it.
    sales::OrderAllocation sourceLinesOpen();
    void allocate();
    QString takeOpenQuantities() override;
    void buildHeader();
    void wireFields();
    QStringList m_lists[5];
};

} // namespace production
