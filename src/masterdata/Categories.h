#pragma once
// Category trees (product types, material types): a forest of rows linked by
// ParentID (0 = top level), each shown as "[TypeNO] TypeName", children in
// TypeNO order. The tree model below is what the category windows, the
// product and material windows and their pickers show; deleteCategory is
// the one way a category leaves the table.

#include "core/DataModule.h"
#include "framework/SidePanels.h"

#include <QList>
#include <QString>

namespace masterdata {

// A category table and the table of the items sorted into it.
struct CategoryTables {
    QString categoryTable;   // "ProductType", "GoodsType"
    QString itemTable;       // "Product", "Goods"
};

struct CategoryNode {
    int typeId = 0;
    QString typeNO;
    QString typeName;
    int parentId = 0;
    QList<CategoryNode> children;
    QString text() const;    // "[TypeNO] TypeName"
};

// "[" + number + "] " + name.
QString CategoryNodeText(const QString& typeNO, const QString& typeName);
// The number of a node text: the characters between the first "[" and the first "]".
QString CategoryNumberOfText(const QString& text);
// Whether a category number holds only letters a-z, A-Z and digits (and is not empty).
bool IsCategoryNumber(const QString& typeNO);
// Whether a typed character may reach a category number: a letter a-z or
// A-Z, a digit, or one of backspace, Tab, Enter, Ctrl+C, Ctrl+V, Ctrl+X, Ctrl+Z.
bool CategoryNumberKeyAllowed(QChar c);

class CategoryTree {
public:
    // Reads the table: from ParentID 0 down, children in TypeNO order. Rows
    // not reachable from the top level (a parent that is gone, a cycle) are
    // left out, and every row is shown at most once.
    static CategoryTree load(db::Connection& c, const QString& categoryTable);

    QList<CategoryNode> top;
    bool isEmpty() const { return top.isEmpty(); }

    // The tree as side-panel nodes, under one root node when rootCaption is not empty.
    QList<framework::SideNode> sideNodes(const QString& rootCaption = {}) const;
    // The node at a path of such a tree (nullptr for the root or none).
    const CategoryNode* nodeAt(const QList<int>& path, bool withRoot) const;
    // Its TypeID; 0 for the root or none.
    int typeIdAt(const QList<int>& path, bool withRoot) const;
    // The path of the first category (empty when there is none).
    QList<int> firstPath(bool withRoot) const;
    // The path of the category typeId (empty when it is not in the tree).
    QList<int> pathOf(int typeId, bool withRoot) const;
    // typeId followed by every category below it, depth first.
    QList<int> subtreeIds(int typeId) const;
    // The name of category typeId as read; empty when the tree does not hold it.
    QString nameOf(int typeId) const;
};

// The heir offer of a deletion: every category outside the deleted one's
// subtree, in TypeNO order, the parent preselected (else the first).
struct HeirOffer {
    QList<int> typeIds;
    QStringList typeNames;
    int preselected = -1;        // index; -1 when the list is empty
    QString deletedName;
};
HeirOffer OfferHeirs(db::Connection& c, const QString& categoryTable, int typeId);

// Inside the transaction of a save that stores typeId into a row (an item's
// TypeID, a new category's ParentID): whether categoryTable still holds that
// category. On PostgreSQL the row is then held (FOR KEY SHARE) until the
// transaction ends, and DeleteCategory locks it before it moves anything: a
// delete behind the save waits and then moves what the save wrote with the
// rest, a save behind a delete waits and then finds the category gone. On
// SQLite either transaction holds the write lock from its start. Category 0
// (none) is no row and is not looked for.
bool HoldCategory(db::Connection& c, const QString& categoryTable, int typeId);
// The refusal of a save naming a category deleted meanwhile, in the words of
// the other records: "物料类别“辅料”已被删除，请重新选择物料类别！" (noun
// "物料类别"; name empty: the number stands for it).
QString GoneCategoryText(const QString& noun, const QString& name, int typeId);

// Deletes category typeId in one transaction: its items move to heirTypeId,
// its direct children (with their subtrees) hang under heirTypeId, one log
// row "删除 [name]" under logModule, then the row goes. heirTypeId 0 (no heir
// left to choose) sends the items to no category and the children to the top
// level. An heir inside the deleted subtree is refused (DbError), as is a
// category or heir that does not exist; a failure leaves everything as it
// was. Both rows are locked first (see HoldCategory), so the items and
// children moved include those a save wrote at the same moment.
void DeleteCategory(core::TDM& dm, const CategoryTables& tables, int typeId, int heirTypeId, const QString& logModule);

} // namespace masterdata
