#pragma once
// TfrmMaterialBill: what every material document window shares on top of
// the bill base - receipts, workshop returns, outside machining, issues and
// the other outgoing documents:
//
//   - the kind: master and line tables, find view, BillType (0: the table
//     has none), number prefix; the list shows only this kind, limited to
//     the user's depots;
//   - the material depots the user may use (Depots) and the size types
//     (SizeTypes), read on show; 新建 proposes the number, the kind, the
//     size switch (DefaultUseSize_G), the first size type and a depot;
//   - a material entered by its number, code or name, or chosen with the
//     code column's ellipsis (GoodsButtonClick), through PickGoods; a typed
//     number that matches nothing: "输入的物料编号不存在，请重新输入！", the
//     line keeping the material it had; the material the line has, named
//     again, leaves it as it is (its quantity and price are the clerk's);
//     takeMaterial() fills the line (derived windows add their own values);
//     a line picked from a source line (pickedMaterials) keeps its source's
//     material: typed over, it goes back with a word, the ellipsis does not
//     open, and the save refuses one put there another way;
//   - the stock-taking lock before audit and un-audit: a material of the
//     bill counted by an audited stock-taking of the depot dated on or after
//     the bill refuses the step, tested as the button is pressed and again
//     inside the step's transaction under the depots' lock (auditRefusal);
//     AuditStatements() are the audit's side effects, run in its transaction;
//   - 刷新 takes code, name and unit of the lines again from Goods;
//   - the messages the material windows share (empty header fields, lines,
//     a lost connection).

#include "framework/Base2.h"
#include "framework/SourceModels.h"

#include <QPair>
#include <QStringList>

namespace materials {

// A column of a row of db::Connection::rows, whatever case the driver
// reports its name in.
QVariant ColumnValue(const QVariantMap& row, const QString& name);

class TfrmMaterialBill : public framework::TfrmBase2 {
    Q_OBJECT
public:
    TfrmMaterialBill(core::TDM& dm, const QString& caption, int moduleNo, QObject* parent = nullptr);

    // ---- the kind (set by the derived constructor) ---------------------------------
    QString MasterTable;
    QString ItemTable;
    QString FindView;
    int BillType = 0;
    QString BillPrefix;
    QString BillSuffix;
    QString DepotField = QStringLiteral("DepotNO");

    // Set before the first show: the list holds this one bill (a line
    // query's double-click).
    QString OnlyListNO;

    // The depots by code, for the bill list's depot name: the lookup field
    // name (default "Depot") of AdoMaster on the key column keyField
    // (default DepotField), captioned caption.
    db::Dataset ADODepot;
    void AddDepotLookup(const QString& caption, const QString& name = QStringLiteral("Depot"), const QString& keyField = {});

    // Read on show: (code, name) pairs.
    QList<QPair<QString, QString>> Depots;
    QList<QPair<QString, QString>> SizeTypes;
    QStringList depotCodes() const;
    // Captions of the bill-list columns every material document has.
    static QList<QPair<QString, QString>> CommonCaptions();

    void FormShow() override;
    void FormActivate() override;
    void bbAddListClick() override;
    void Add_2Click() override;
    void bbCheckupClick() override;
    void bbReCheckupClick() override;
    void bbRefreshClick() override;
    void AdoMasterAfterOpen() override;
    // The lines in the order showLineColumns gave, unless the user keeps a
    // column order of his own.
    void LoadGridLayout() override;
    // The ellipsis of the material-code column: the material picker, unfiltered.
    virtual void GoodsButtonClick();

    // "AND (BillType = n)" + the depot rights + " ORDER BY State, BillNO DESC".
    virtual QString ListTail() const;

    static inline const QString NoSuchGoods = QStringLiteral("输入的物料编号不存在，请重新输入！");
    static inline const QString LostConnection =
        QStringLiteral("网络连接断开，请检查网络是否正常。   \r\n如果要继续操作，请重新打开软件。");

    // "SELECT SystemName FROM T_System WHERE SystemType = <type>" in SystemNO order.
    static QStringList LookupList(core::TDM& dm, const QString& type);
    // The stock-taking lock on one depot of a material bill (master, stored
    // as listNO) for its audit or un-audit: false after the refusal was shown.
    static bool StockTakingAllows(core::TDM& dm, const db::Dataset& master, const QString& listNO, bool audit,
                                  const QString& depotNO);
    // Its words, for the material text of the bill's first material counted.
    static QString StockTakingRefusal(bool audit, const QString& material);

    // The audit's statement giving every line of a material-in bill its price as settlement
    // price. On a bill settled with the supplier the prices agreed there stay until the
    // settlement is undone; a line without one (added after the settlement) still takes its
    // price, so that the statement and the payable count it alike. Whichever kind of
    // material-in bill it is.
    static QString SettlementPriceStatement(const QString& listNO);

protected:
    // The source lines a picked line keeps its material from (a purchase
    // line, a requirement line), declared by the window. Default: none.
    virtual QList<framework::SourceModel> pickedMaterials() const { return {}; }
    // Inside the save's transaction, from the window's takeOpenQuantities:
    // the first line the cache brings in naming another material than the
    // source line it was picked from (framework::SourceModelRefusal).
    QString pickedMaterialRefusal();
    // Reads Depots and SizeTypes (the header's combos need them at once).
    void LoadDepotsAndSizeTypes();
    // The audit's side-effect statements (run in its transaction).
    virtual QStringList AuditStatements() const { return {}; }
    // The depot a new bill starts with.
    virtual QString defaultDepot() const { return Depots.isEmpty() ? QString() : Depots.first().first; }
    // A material was taken for the current line (found) or the lookup found
    // none (found false: the line's material, unit and price are cleared).
    virtual void takeMaterial(bool found, int goodsNO, const QString& code, const QString& name, const QString& unit,
                              double costPrice);
    // The header field is not blank; else "\"<caption>\"不能为空，请输入后再保存！".
    bool requireHeader(const QString& field, const QString& caption);
    // The bill number is not blank; else "[单据编号]不能为空，请先输入！".
    bool requireBillNO();
    // Shows message with line row current and the focus in the grid; false.
    bool refuseLine(int row, const QString& message);
    // False (after "网络断开") when the bill list is no longer open.
    bool connectionAlive();
    // Runs a step with the material lookup switched off (values written by
    // the program are not taken for typing).
    void quietly(const std::function<void()>& step);
    bool lookupOff() const { return m_quiet; }
    // Captions of the bill list's columns (field, caption).
    QList<QPair<QString, QString>> MasterCaptions;
    // Labels and shows the line columns, in this order; every other stored
    // column is hidden (size columns are the base's).
    void showLineColumns(const QList<QPair<QString, QString>>& columns);
    // Columns the window keeps out of sight that a clerk may still show
    // through the column menu, under their captions (after showLineColumns).
    void captionHiddenLineColumns(const QList<QPair<QString, QString>>& columns);
    // The header's date (today when none).
    QDate billDate() const;
    // The stock-taking lock on one depot of the bill (audit or un-audit):
    // false after the refusal was shown.
    bool stockTakingAllows(bool audit, const QString& depotNO);
    // The header fields naming the depots the bill moves stock in.
    virtual QStringList stockDepotFields() const { return { DepotField }; }
    // The stock-taking lock again inside the audit's transaction, from the
    // bill as stored and under the depots' lock, which a stock-taking's
    // audit takes too: a stock-taking audited while the question was open
    // still refuses the step.
    QString auditRefusal(bool audit) override;
    void auditRefused(bool audit, const QString& refusal) override;

private:
    void lookupMaterial(const QString& field, bool showAll);
    bool m_quiet = false;
    QStringList m_lineOrder;
};

} // namespace materials
