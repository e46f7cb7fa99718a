/*
 * Reads a category table into an in-memory tree, translates between tree nodes, side-list
 * positions and TypeIDs, and deletes a category by handing its contents to an heir. Rows become
 * nested nodes, which are copied in the same order for display, so a path of child indexes picked
 * on screen leads back to the node. ParentID 0, like heir 0, stands for the top level. For a
 * delete, OfferHeirs lists the candidates first and DeleteCategory then checks the choice again
 * inside its transaction. HoldCategory is the other half of that locking: a save calls it so that
 * the category it names cannot vanish meanwhile.
 */
#include "masterdata/Categories.h"

#include "core/OperationLog.h"
#include "db/Schema.h"
#include "masterdata/Declarations.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace masterdata {

namespace {

// Table names are spliced into the SQL text because an identifier cannot be a bound parameter.
// Each name therefore passes through here first, and an unacceptable one throws before a statement
// is built.
QString checkedTable(const QString& table)
{
    if (!db::SchemaInstaller::isSafeIdentifier(table))
        throw db::DbError(QStringLiteral("数据表名称无效：%1").arg(table));
    return table;
}

// Keeps the order and nesting of the source, which nodeAt relies on when it reads a side-list path
// as indexes into the tree.
void toSide(const QList<CategoryNode>& from, QList<framework::SideNode>& to)
{
    for (const CategoryNode& n : from) {
        framework::SideNode s;
        s.text = n.text();
        toSide(n.children, s.children);
        to << s;
    }
}

// Depth-first search that leaves in path the child index at each level. An index whose branch
// fails is removed again, so after a miss path is as it was on entry.
bool findPath(const QList<CategoryNode>& nodes, int typeId, QList<int>& path)
{
    for (int i = 0; i < nodes.size(); ++i) {
        path << i;
        if (nodes.at(i).typeId == typeId || findPath(nodes.at(i).children, typeId, path))
            return true;
        path.removeLast();
    }
    return false;
}

// Parent before children; the node's own id comes first.
void collect(const CategoryNode& n, QList<int>& out)
{
    out << n.typeId;
    for (const CategoryNode& c : n.children)
        collect(c, out);
}

const CategoryNode* findNode(const QList<CategoryNode>& nodes, int typeId)
{
    for (const CategoryNode& n : nodes) {
        if (n.typeId == typeId)
            return &n;
        if (const CategoryNode* f = findNode(n.children, typeId))
            return f;
    }
    return nullptr;
}

} // namespace

QString CategoryNodeText(const QString& typeNO, const QString& typeName)
{
    return QLatin1Char('[') + typeNO + QStringLiteral("] ") + typeName;
}

QString CategoryNode::text() const { return CategoryNodeText(typeNO, typeName); }

// Reverses CategoryNodeText: "[A01] Glue" gives "A01". Text without a "[" followed by a "]" gives
// an empty string. The first "]" ends the number, which is sound for numbers that pass
// IsCategoryNumber, as they hold no brackets.
QString CategoryNumberOfText(const QString& text)
{
    const int open = text.indexOf(QLatin1Char('['));
    const int close = text.indexOf(QLatin1Char(']'));
    if (open < 0 || close <= open)
        return {};
    return text.mid(open + 1, close - open - 1);
}

// Compares against ASCII ranges, so full-width digits and accented or Chinese letters are refused,
// as is an empty number.
bool IsCategoryNumber(const QString& typeNO)
{
    if (typeNO.isEmpty())
        return false;
    for (QChar c : typeNO) {
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        if (!ok)
            return false;
    }
    return true;
}

// Judges one keystroke. Since ^V is let through, pasted text is not examined here, and a whole
// number still needs IsCategoryNumber.
bool CategoryNumberKeyAllowed(QChar c)
{
    static const QList<ushort> control = { 8, 9, 13, 3, 22, 24, 26 };   // BS, Tab, Enter, ^C, ^V, ^X, ^Z
    return IsCategoryNumber(QString(c)) || control.contains(c.unicode());
}

CategoryTree CategoryTree::load(db::Connection& c, const QString& categoryTable)
{
    const QString table = checkedTable(categoryTable);
    // Grouping by parent lets the tree be built from one query; each group keeps the query's
    // order, so siblings are sorted by TypeNO, then TypeID.
    QHash<int, QList<CategoryNode>> byParent;
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT TypeID, TypeNO, TypeName, ParentID FROM %1 ORDER BY TypeNO, TypeID").arg(table))) {
        CategoryNode n;
        n.typeId = RowValue(r, QStringLiteral("TypeID")).toInt();
        n.typeNO = RowValue(r, QStringLiteral("TypeNO")).toString();
        n.typeName = RowValue(r, QStringLiteral("TypeName")).toString();
        n.parentId = RowValue(r, QStringLiteral("ParentID")).toInt();
        byParent[n.parentId] << n;
    }
    QSet<int> seen;
    // Builds the children of one parent recursively. An id already placed is skipped, so it
    // appears once. Rows whose chain of parents never reaches 0 are not visited and do not appear
    // in the tree.
    std::function<QList<CategoryNode>(int)> level = [&](int parent) {
        QList<CategoryNode> out;
        for (CategoryNode n : byParent.value(parent)) {
            if (seen.contains(n.typeId))
                continue;
            seen.insert(n.typeId);
            n.children = level(n.typeId);
            out << n;
        }
        return out;
    };
    CategoryTree tree;
    // 0 is the parent id of the top level. Without this mark, a row with TypeID 0 and ParentID 0
    // would make level(0) call itself endlessly.
    seen.insert(0);
    tree.top = level(0);
    return tree;
}

QList<framework::SideNode> CategoryTree::sideNodes(const QString& rootCaption) const
{
    QList<framework::SideNode> nodes;
    toSide(top, nodes);
    if (rootCaption.isEmpty())
        return nodes;
    framework::SideNode root;
    root.text = rootCaption;
    root.children = nodes;
    return { root };
}

// With a root, the first index must be 0 and is skipped: {0, 2, 1} means the second child of the
// third top category. The path {0} is the root itself and gives null, as does an index out of
// range. The pointer refers into this tree and must not outlive it.
const CategoryNode* CategoryTree::nodeAt(const QList<int>& path, bool withRoot) const
{
    const int from = withRoot ? 1 : 0;
    if (path.size() <= from || (withRoot && path.first() != 0))
        return nullptr;
    const QList<CategoryNode>* level = &top;
    const CategoryNode* node = nullptr;
    for (int i = from; i < path.size(); ++i) {
        if (path.at(i) < 0 || path.at(i) >= level->size())
            return nullptr;
        node = &level->at(path.at(i));
        level = &node->children;
    }
    return node;
}

// 0 covers both the root and a path that leads nowhere.
int CategoryTree::typeIdAt(const QList<int>& path, bool withRoot) const
{
    const CategoryNode* n = nodeAt(path, withRoot);
    return n ? n->typeId : 0;
}

QList<int> CategoryTree::firstPath(bool withRoot) const
{
    if (top.isEmpty())
        return {};
    return withRoot ? QList<int>{ 0, 0 } : QList<int>{ 0 };
}

QList<int> CategoryTree::pathOf(int typeId, bool withRoot) const
{
    QList<int> path;
    if (!findPath(top, typeId, path))
        return {};
    if (withRoot)
        path.prepend(0);
    return path;
}

// An id that is not in the tree yields itself alone, so the result is never empty.
QList<int> CategoryTree::subtreeIds(int typeId) const
{
    QList<int> out;
    if (const CategoryNode* n = findNode(top, typeId))
        collect(*n, out);
    else
        out << typeId;
    return out;
}

QString CategoryTree::nameOf(int typeId) const
{
    const CategoryNode* n = findNode(top, typeId);
    return n ? n->typeName : QString();
}

// On PostgreSQL the row lock lasts until the caller's transaction ends, so call this inside the
// transaction that writes the TypeID. Saves can share the lock, while the FOR UPDATE in
// DeleteCategory waits for it. Elsewhere this is a plain existence check. 0 means no category and
// passes.
bool HoldCategory(db::Connection& c, const QString& categoryTable, int typeId)
{
    if (typeId == 0)
        return true;
    QString sql = QStringLiteral("SELECT TypeID FROM %1 WHERE TypeID = :id").arg(checkedTable(categoryTable));
    if (c.dialect().isPostgres())
        sql += QStringLiteral(" FOR KEY SHARE");
    return c.scalar(sql, { { QStringLiteral("id"), typeId } }).isValid();
}

QString GoneCategoryText(const QString& noun, const QString& name, int typeId)
{
    // A blank name falls back to the id, so the message still identifies the category.
    const QString shown = name.trimmed().isEmpty() ? QString::number(typeId) : name.trimmed();
    return QStringLiteral("%1“%2”已被删除，请重新选择%1！").arg(noun, shown);
}

HeirOffer OfferHeirs(db::Connection& c, const QString& categoryTable, int typeId)
{
    const QString table = checkedTable(categoryTable);
    HeirOffer offer;
    const CategoryTree tree = CategoryTree::load(c, table);
    // The category and its descendants cannot be heirs, because its children are to be moved under
    // the heir.
    const QList<int> excluded = tree.subtreeIds(typeId);
    offer.deletedName = c.scalar(QStringLiteral("SELECT TypeName FROM %1 WHERE TypeID = :id").arg(table),
                                 { { QStringLiteral("id"), typeId } }).toString();
    const QString parentName = c.scalar(QStringLiteral("SELECT TypeName FROM %1 WHERE TypeID IN "
                                                       "(SELECT ParentID FROM %1 WHERE TypeID = :id)").arg(table),
                                        { { QStringLiteral("id"), typeId } }).toString();
    for (const QVariantMap& r : c.rows(QStringLiteral("SELECT TypeID, TypeName FROM %1 ORDER BY TypeNO, TypeID").arg(table))) {
        const int id = RowValue(r, QStringLiteral("TypeID")).toInt();
        if (excluded.contains(id))
            continue;
        offer.typeIds << id;
        offer.typeNames << RowValue(r, QStringLiteral("TypeName")).toString();
    }
    if (!offer.typeIds.isEmpty()) {
        // typeIds and typeNames run in parallel, so this index serves both. With names Leather,
        // Soles, Glue and parent Soles it is 1; a top-level category has no parent row and gets 0,
        // the first entry.
        offer.preselected = parentName.isEmpty() ? -1 : int(offer.typeNames.lastIndexOf(parentName));
        if (offer.preselected < 0)
            offer.preselected = 0;
    }
    return offer;
}

// Everything from the locks to the delete runs in one transaction, and a failed check throws
// before the first update. Heir 0 skips the heir checks and leaves the items without a category
// and the children at the top level.
void DeleteCategory(core::TDM& dm, const CategoryTables& tables, int typeId, int heirTypeId, const QString& logModule)
{
    const QString categories = checkedTable(tables.categoryTable);
    const QString items = checkedTable(tables.itemTable);
    db::Connection& c = dm.conn();
    db::Transaction tx(c);
    if (c.dialect().isPostgres()) {
        // Before anything is read: the category, so that a save holding it
        // (HoldCategory) is waited for and what it wrote is moved below; the
        // heir as any row naming it holds it. In the order of their ids: two
        // deletes each naming the other's category as heir, or a parent's
        // delete and that of a child handing its items to the parent (made
        // before the child, so numbered lower), meet on the first row
        // rather than each holding one.
        QList<std::pair<int, QString>> locks{ { typeId, QStringLiteral("FOR UPDATE") } };
        if (heirTypeId != 0 && heirTypeId != typeId)
            locks << std::pair{ heirTypeId, QStringLiteral("FOR KEY SHARE") };
        std::sort(locks.begin(), locks.end());
        for (const auto& [id, strength] : std::as_const(locks))
            c.query(QStringLiteral("SELECT TypeID FROM %1 WHERE TypeID = :id %2").arg(categories, strength),
                    { { QStringLiteral("id"), id } });
    }
    const QVariant name = c.scalar(QStringLiteral("SELECT TypeName FROM %1 WHERE TypeID = :id").arg(categories),
                                   { { QStringLiteral("id"), typeId } });
    if (!name.isValid())
        throw db::DbError(QStringLiteral("要删除的类别已不存在。"));
    if (heirTypeId != 0) {
        // The heir must exist and lie outside the deleted subtree, or the
        // moved children would hang under a row that goes (or under themselves).
        const CategoryTree tree = CategoryTree::load(c, categories);
        const bool exists = c.scalar(QStringLiteral("SELECT TypeID FROM %1 WHERE TypeID = :id").arg(categories),
                                     { { QStringLiteral("id"), heirTypeId } }).isValid();
        if (!exists)
            throw db::DbError(QStringLiteral("要移入的类别已被删除，请刷新后重新删除！"));
        if (tree.subtreeIds(typeId).contains(heirTypeId))
            throw db::DbError(QStringLiteral("不能把资料移到要删除的类别或其下级类别中。"));
    }
    const db::Params p{ { QStringLiteral("heir"), heirTypeId }, { QStringLiteral("id"), typeId } };
    // Only direct contents move; deeper levels follow their own parent. Deleting 5 with heir 2
    // turns child 7's ParentID from 5 to 2, while 7's child 9 keeps ParentID 7. Both updates must
    // come before the delete, or rows would be left naming a category that is gone.
    c.exec(QStringLiteral("UPDATE %1 SET TypeID = :heir WHERE TypeID = :id").arg(items), p);
    c.exec(QStringLiteral("UPDATE %1 SET ParentID = :heir WHERE ParentID = :id").arg(categories), p);
    core::WriteOperationLog(dm, logModule, QStringLiteral("删除 [%1]").arg(name.toString()));
    c.exec(QStringLiteral("DELETE FROM %1 WHERE TypeID = :id").arg(categories), { { QStringLiteral("id"), typeId } });
    tx.commit();
}

} // namespace masterdata
