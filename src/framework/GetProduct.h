#pragma once
// TfrmGetPrice (产品资料) and PickProduct: a product number typed into a line
// (or the product or price list asked for) is resolved against two sources
// in one list - the product master and the price history of audited bulk
// deliveries (the last delivery of each customer, variant and price) - and
// the chosen row is copied into the caller's row by the target names each
// result field carries (FieldDef::lookupResultField, ";"-separated).

#include "framework/GetBase1.h"

#include <functional>
#include <optional>

namespace framework {

class TfrmGetPrice : public LookupDialog {
    Q_OBJECT
public:
    explicit TfrmGetPrice(core::TDM& dm, QObject* parent = nullptr);

    // Filters: 型号, 规格, 类型, 材料, 客户, 来源.
    static constexpr const char* ProductNOFilter = "RzEdit2";
    static constexpr const char* SpecFilter = "RzEdit5";
    static constexpr const char* TypeFilter = "RzComboBox1";
    static constexpr const char* MaterialsFilter = "RzEdit3";
    static constexpr const char* CustomerFilter = "RzEdit4";
    static constexpr const char* SourceFilter = "RzComboBox3";
    // 来源: both (0), product data (1), deliveries (2).
    void setSource(int source);

    db::Dataset AdoGetData;
    db::Dataset* gridDataset() override { return &AdoGetData; }

    bool FuzzyMatch = false;
    bool UseCostPrice = false;
    QString UserFieldList;
    bool FieldsPrepared = false;
    QString PriceSQL;

    QString BuildQuery() const;
    void FormShow() override;
    void find() override { bbFindExecute(); }
    virtual void bbFindExecute();
    virtual void AdoGetDataAfterOpen();

private:
    QString deliveryPart() const;
    QString productPart() const;
    QString m_deliveryUserFields;
};

// Copies into Lines' current row: FieldName alone when given; else every
// result field into the first of its targets that Lines has (read-only
// targets included; they stay read-only).
void CopyPickedRow(const db::Dataset& picked, db::Dataset& Lines, const QString& FieldName = {});

// The end of a pick after the dialog's search filled found: no row picks
// nothing; more than Threshold rows are shown for the user to choose (a
// cancel picks nothing); the row picked is copied as by CopyPickedRow.
bool CopyFoundRow(core::TDM& dm, core::DialogForm& dlg, const db::Dataset& found, db::Dataset& Lines,
                  const QString& FieldName, int Threshold);

// Resolves a typed product number into Lines' current row (put into edit).
// Threshold: the dialog shows only for more rows than this (1 when resolving
// a typed number, 0 from a look-up button). Source: initial 来源 (0 both,
// 1 product data, 2 deliveries). NoPrefill: filters stay empty and the
// typed number is not written. Returns true when a row was copied.
bool PickProduct(core::TDM& dm, db::Dataset& Lines, const QString& ProductNO, const QString& Customer, int Threshold,
                 int Source, bool FuzzyMatch, bool UseCostPrice, bool NoPrefill, const QString& FieldName = {});

// The products a line's model texts name (without the price look-up): those
// of its 型号 (ProductNO) that none of its 类型, 规格 and 材料 (Type, Spec,
// Materials) contradicts. A text counts only where both the line and the
// product carry one, each trimmed and compared whole; so a product without
// a 规格 fits a line that names one. A product's 类型 is the name of its
// 产品类别, and only where the lines' own list 产品类型 holds that name: the
// two lists are kept apart, and a category such as "[00]未命名类别" (none
// stored) or one the list does not know is no 类型.
QList<int> ProductsNamedBy(core::TDM& dm, const db::Dataset& Lines);
// The refusal of a line stored without a product where the site requires
// one (必须调用产品资料中的产品型号): where its texts name two or more
// products (the model of two products, a line picked from a source line
// stored without its product), that it does, naming the model and asking
// for the text that tells them apart; else "[型号]资料不存在". caption: the
// model's caption.
QString MissingProductRefusal(core::TDM& dm, const db::Dataset& Lines, const QString& caption);
// A line that keeps no link to its product (a return names a model): the
// 单位, 单价 (sale price) and 类型 of the one product its texts name, where
// the line has none yet, as a linked line takes them.
void FillFromNamedProduct(core::TDM& dm, db::Dataset& Lines);
// The same test in SQL, for a query that cannot post its rows: the condition
// that the product of alias `product` is one of those the texts of alias
// `line` (ProductNO, Type, Spec, Materials) name.
QString ProductNamedBySql(const QString& product, const QString& line);

// Links the line being posted to the product its typed model names, so that
// what it moves counts for that product: P_ID is set when exactly one product
// fits and left empty when none or several do (never guessed); texts, 单位
// and 单价 stay as typed, and a new line (or one whose model was typed over)
// linked anew whose 单位, 单价 or 类型 is still empty takes the product's, as
// a pick fills them (CostPrice: its cost price, as a bought receipt's pick
// offers it; 类型: the name of the product's category, only where 产品类型
// lists it); a stored line is never filled only for being linked. A line's
// product and its model agree: whoever chose the product - a pick, a copy,
// the product look-up, this link, or the stored line - the line keeps it
// while its texts stay as they came with it, and once they are typed over
// it is looked up again like any typed line (a product that still fits is
// kept; one that was deleted meanwhile is kept too, for the save to refuse)
// - unless it is Held to its source line's product. Links holds per row (bookmark) the product
// and the texts it was chosen by, for one opening of Lines: every pick and
// copy posts its lines, and that post is where a product chosen otherwise
// is first seen.
// Held: for a line tied to a source line whose model it keeps (see
// framework::HeldSourceProduct), the product it keeps instead of the one its
// texts name: texts typed over such a line look nothing up (0 leaves the
// product it has); none: the line's model is free.
using TypedModelLinks = QHash<db::Bookmark, QPair<int, QString>>;
using HeldProduct = std::function<std::optional<int>(const db::Dataset& Lines)>;
void LinkTypedModel(core::TDM& dm, db::Dataset& Lines, TypedModelLinks& Links, bool CostPrice = false,
                    const HeldProduct& Held = {});

// The lines of the bills that link typed models (orders, delivery and
// stock-out notes, production documents, product receipts) that are stored
// with a 型号 but no product: each is linked to the one product its texts
// name, as a line posted now would be. A line with a product (a pick's or a
// link's) is never touched. Run by the database upgrade once, for lines
// typed before lines were linked. Returns how many lines were linked.
int LinkStoredTypedModels(db::Connection& c);

} // namespace framework
