#pragma once
// TfrmGoodsCheck "物料盘点管理" (1009, GoodsCheck_Master, "PD"): the count of
// one material depot at one date. "生成盘点单" (only on a new, never saved
// sheet) loads the depot's audited book stock up to the end of the day, one
// line per material, at the book price (below; a material with nothing on
// the book at its cost price); the user types the counted quantity (FactQty,
// the size total), and the save dates the sheet at 23:59:59 of its day.
//
// The audit is the window's own: the period checks (earlier unaudited
// documents of the depot holding the sheet's materials), duplicate materials,
// the stock-taking lock, then the book stock of every line read again at the
// date (the sheet's own movement is never part of its book), and one
// transaction that refuses a sheet already audited, writes the lines, the
// book rows (GoodsCheck_Detail) and the stamps. From then on each line is a
// batch (ID + 5000000) of its difference.
//
// The book price is the book's value over its quantity, the value as
// 物料库存查询 gives it (each batch's remainder at its price). The audit
// values the gain at it (PLPrice) and the loss at what it took off the
// batches of the day (materials/CountLoss.h), so 盈亏金额 has the sign of
// 盈亏数量 and the stock left is worth what its batches hold, never below
// 0; the counted price (实盘单价) follows the book price unless the clerk
// typed another, which is kept. Where the book holds nothing worth valuing
// by, the gain is valued at the counted price. Once audited the sheet shows
// what the ledger booked: 盈亏金额 valued as the batches' prices stand (a
// receipt's price settled later moves it), 实盘金额 the counted stock's
// worth in the ledger, 库存金额 and 盈亏金额 as the line shows them (so the
// three add up on every line, in the footer and on paper; at the audit it
// is what 物料库存查询 values the material at on the day, but for the
// rounding of the two figures), and 实盘单价 that worth per unit; 反审核
// shows the counted figures again. A sheet audited before the difference's price was kept (no
// PLPrice) shows and counts as it did. When the book read then
// differs from the book the stored sheet shows (documents audited since the
// sheet was made, or its day changed), the clerk is asked with both figures
// before anything is booked; the question is asked outside the transaction,
// and asked again when the book moved once more meanwhile. The same holds
// for the book of each size of a line whose sizes are booked (counted by
// size, or counted 0): the sheet keeps, per material, the book by size it
// read with the book quantity (GoodsCheck_Book, written by the save and
// again by the audit with the book it booked), so a book that moved in its
// sizes only is asked about too. Un-audit and delete remove the book rows
// of the audit (GoodsCheck_Detail); the sheet keeps the book it shows, as
// its lines keep their book quantity; a delete removes that too. A sheet
// whose batch is charged cannot be un-audited, nor a line or sheet whose
// batch is charged deleted.

#include "materials/MaterialBill.h"

#include <tuple>

namespace materials {

class TfrmGoodsCheck : public TfrmMaterialBill {
    Q_OBJECT
public:
    static constexpr int ModuleNo = 1009;
    explicit TfrmGoodsCheck(core::TDM& dm, QObject* parent = nullptr);

    void open();

    // The entries of the unbound 物料类别 combo (header field GoodsType,
    // never stored; a new sheet starts on the first): the load keeps to the
    // materials whose category name contains it.
    QStringList Categories;
    // What the combo holds: the window's, not a sheet's, so that the sheet
    // read again (after 审核, 保存) shows and prints what was chosen.
    QString Category;

    QList<framework::ToolItem> toolItems() const override;
    void FormShow() override;
    void FormActivate() override;
    void AdoItemAfterOpen() override;
    void bbAddListClick() override;
    void bbSaveClick() override;
    void bbCheckupClick() override;
    void bbReCheckupClick() override;
    void bbAlldelClick() override;

    // 生成盘点单.
    virtual void BitBtn1Click();
    // The audit's book stock of every line (in grid order, numbered 1..n),
    // read at once in the depot and at the day the audit read stored, and
    // of one line from its material's book row (empty: nothing on the
    // book); the book rows wait in ADODetail for the transaction.
    void RefreshBookStock();
    void LoadBookStockLine(const QVariantMap& book);
    db::Dataset ADODetail;

protected:
    // 反审 also under the depot's lock: refused while an outgoing line is
    // charged to one of the sheet's batches, which the step would take away.
    QString auditRefusal(bool audit) override;
    // The lines and header, then the book by size of the materials whose
    // book this window read (m_bookSizes); a material no longer on the
    // sheet loses its book.
    void writeBill() override;
    void deleteBillRows(const QString& listNO) override;
    void takeMaterial(bool found, int goodsNO, const QString& code, const QString& name, const QString& unit,
                      double costPrice) override;

private:
    void buildHeader();
    // 盈亏金额 of a line whose 实盘金额 is money: its difference at the price
    // the audit valued it at; on an open sheet at the price the audit would
    // take from the book the sheet shows.
    QVariant differenceMoney(const db::Dataset& line, const QVariant& money) const;
    // The sheet shown is audited: its lines show what the ledger booked.
    bool shownAudited() const;
    // 实盘金额 of an audited line: what its counted stock is worth in the
    // ledger, its 库存金额 and 盈亏金额 (diff) as the line shows them.
    QVariant countedWorth(const db::Dataset& line, const QVariant& diff) const;
    // Before the lines are read: the statement of an audited sheet reads
    // 实盘单价 as the ledger values the counted stock (CountedPriceSql), any
    // other the lines as stored.
    void readLinesAsBooked(db::Dataset& ds);
    QString m_bookedFrom;
    // Another of the depot's bills dated up to day still open: the refusal.
    QString periodRefusal(const QString& depotNO, const QDate& day);
    // A material on more than one stored line: the refusal; else empty.
    QString duplicateRefusal();
    // Inside one transaction under the sheet's row lock: the stored sheet
    // (not audited, no duplicates) read again with its lines, their book,
    // and the audit written. The refusal (icon: how to show it), nothing
    // written; empty: audited, unless `question` was filled: the book of a
    // line is not the one the sheet shows and not what the clerk agreed to
    // (m_agreedBook), so nothing was written and the clerk is to be asked.
    // shown: the counted figures as the window showed them before the audit.
    QString writeAudit(core::Icon& icon, const QHash<qint64, QVariantList>& shown, QString& question);
    // How a line's book moved: its quantity (the sheet's, now) and the sizes
    // that moved (SizeNO, the sheet's, now).
    struct MovedBook {
        double was = 0, now = 0;
        QList<std::tuple<QString, double, double>> sizes;
        bool operator==(const MovedBook& o) const;
    };
    // The stored lines whose book now differs from the book the sheet shows,
    // in all or in a size the line books (line ID -> how); the question
    // naming them. sheetSizes: the book by size the sheet keeps per material.
    QMap<qint64, MovedBook> movedBook(const QHash<qint64, double>& sheetBook,
                                      const QHash<int, QHash<QString, double>>& sheetSizes) const;
    QString movedBookQuestion(const QMap<qint64, MovedBook>& moved) const;
    QMap<qint64, MovedBook> m_agreedBook;
    // The book by size read with the book quantity of a material of this
    // window's lines since they were read (生成盘点单, a typed material);
    // written by the next save.
    QHash<int, QHash<QString, double>> m_bookSizes;
    // Inside a transaction: the sheet's book by size of goodsNO := sizes.
    void writeBookSizes(int goodsNO, double qty, const QHash<QString, double>& sizes);
    // The counted figures of the lines as this window shows them, by line.
    QHash<qint64, QVariantList> countedAsShown();
    // After the book: the depot and the day the audit booked at where they
    // are not those shown, and the lines the stored sheet counts otherwise
    // than shown (changed, added or removed on another workstation) with
    // the figures the audit booked; empty when the sheet is as shown.
    QString bookedOtherwiseThanShown(const QHash<qint64, QVariantList>& shown, const QString& shownDepot, const QDate& shownDay);
    QString m_bookedOtherwise;
    QString m_bookDepot;
    QDate m_bookDay;
    void info(const QString& text, core::Icon icon = core::Icon::Information);
};

} // namespace materials
