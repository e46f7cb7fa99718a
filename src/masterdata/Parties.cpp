/*
 * Runs the customer and supplier windows from one shared class: table, field names and messages
 * come from a PartyTexts, and the derived constructors add fields and editors. RefreshList reads
 * the list from ListSQL, which the finder and the supplier type tree set. A new row gets its
 * number in fillAddedRow; rowProblem tests the row and moves a proposed number on through
 * moveProposedNumber when it is taken, and afterRowWrite reports the move. A delete goes through
 * deleteRowNow with useRefusal as its guard. m_proposed and m_movedFrom carry the state of the row
 * being added between these calls.
 */
#include "masterdata/Parties.h"

#include "core/GetPinYin.h"
#include "core/Keys.h"
#include "core/OperationLog.h"
#include "framework/FindList.h"
#include "masterdata/Declarations.h"
#include "masterdata/GivenNumbers.h"

namespace masterdata {

using framework::EditorKind;
using framework::HeaderEditor;

namespace {

// Both tables keep the search code under this column name, so the shared code can use it without
// an entry in PartyTexts.
const QString kRecoll = QStringLiteral("Recoll");
// A minimum width, not a limit: afterRowWrite shows 7 as 0007 and 12345 in full.
constexpr int CodeDisplayDigits = 4;

HeaderEditor editor(const QString& field, const QString& caption, int row, int column, EditorKind kind = EditorKind::Text,
                    int span = 1)
{
    return EditorAt(field, caption, row, column, kind, span, span > 1 ? 50 : 20);
}

db::FieldDef column(const QString& name, const QString& label, int width, bool visible = true)
{
    return ColumnDef(name, label, width, visible);
}

// The contact editors both windows share, from row `row` on.
QList<HeaderEditor> contactEditors(int row)
{
    // Takes seven rows, row to row + 6. Both windows pass 3, so TaxNO lands on row 9 in the left
    // column, and what a window adds of its own goes beside it or from row 10 on.
    return {
        editor(QStringLiteral("Addr"), QStringLiteral("地址："), row, 0, EditorKind::Text, 2),
        editor(QStringLiteral("Manager"), QStringLiteral("法人代表："), row + 1, 0),
        editor(QStringLiteral("Linkman"), QStringLiteral("联系人："), row + 1, 1),
        editor(QStringLiteral("MovePhone"), QStringLiteral("手机："), row + 2, 0),
        editor(QStringLiteral("Phone1"), QStringLiteral("联系电话1："), row + 2, 1),
        editor(QStringLiteral("Phone2"), QStringLiteral("联系电话2："), row + 3, 0),
        editor(QStringLiteral("Fax"), QStringLiteral("传真："), row + 3, 1),
        editor(QStringLiteral("Web"), QStringLiteral("网址："), row + 4, 0),
        editor(QStringLiteral("EMail"), QStringLiteral("EMail："), row + 4, 1),
        editor(QStringLiteral("Bank"), QStringLiteral("开户银行："), row + 5, 0),
        editor(QStringLiteral("Accounts"), QStringLiteral("银行帐号："), row + 5, 1),
        editor(QStringLiteral("TaxNO"), QStringLiteral("税号："), row + 6, 0),
    };
}

// Holds Memo as well, which contactEditors leaves out: both windows place that editor themselves,
// below the shared ones.
QList<db::FieldDef> contactColumns()
{
    return {
        column(QStringLiteral("Addr"), QStringLiteral("地址"), 24),
        column(QStringLiteral("Manager"), QStringLiteral("法人代表"), 8),
        column(QStringLiteral("Linkman"), QStringLiteral("联系人"), 8),
        column(QStringLiteral("MovePhone"), QStringLiteral("手机"), 14),
        column(QStringLiteral("Phone1"), QStringLiteral("电话1"), 14),
        column(QStringLiteral("Phone2"), QStringLiteral("电话2"), 14),
        column(QStringLiteral("Fax"), QStringLiteral("传真"), 14),
        column(QStringLiteral("Web"), QStringLiteral("网址"), 20),
        column(QStringLiteral("EMail"), QStringLiteral("EMail"), 20),
        column(QStringLiteral("Bank"), QStringLiteral("开户银行"), 14),
        column(QStringLiteral("Accounts"), QStringLiteral("银行帐号"), 14),
        column(QStringLiteral("TaxNO"), QStringLiteral("税号"), 14),
        column(QStringLiteral("Memo"), QStringLiteral("备注说明"), 50),
    };
}

} // namespace

// ---- shared -------------------------------------------------------------------------------

TfrmParty::TfrmParty(core::TDM& dm, const QString& caption, int moduleNo, const PartyTexts& t, QObject* parent)
    : TfrmRowList(dm, caption, moduleNo, parent), texts(t)
{
    AdoItem.setSql(QStringLiteral("SELECT * FROM %1").arg(texts.table));
    recordDataset = &AdoItem;
    gridPageCaption = texts.listPage;
    recordPageCaption = texts.recordPage;
    gridDoubleClick = [this] { DBGrid1DblClick(); };
}

// Called from the derived constructors, since the fields are not known while the shared one runs.
// The list must contain texts.numberField and texts.nameField, because both are looked up again
// below.
void TfrmParty::declareFields(const QList<db::FieldDef>& fields)
{
    for (const db::FieldDef& f : fields)
        AdoItem.addField(f);
    // The lookups find only parties whose State is 0: the column keeps its
    // default, is never written here and is not a column of the list.
    db::FieldDef state = ColumnDef(QStringLiteral("State"), QStringLiteral("State"), 4, false, db::FieldType::Integer);
    state.inUpdate = false;
    AdoItem.addField(state);
    db::FieldDef& number = AdoItem.field(texts.numberField);
    number.displayFormat = core::ZeroString(CodeDisplayDigits);
    // Each change of the name overwrites the search code, also one typed by hand, so a code of the
    // clerk's own has to be typed after the name. The handler works on the dataset it is given and
    // captures nothing of the window.
    AdoItem.field(texts.nameField).onChange = [](db::Dataset& ds, const QString& field) {
        ds.setValue(kRecoll, core::GetPinYinCode(ds.asString(field), 4, 255));
    };
}

QString TfrmParty::quotedName() const
{
    return QLatin1Char('"') + AdoItem.asString(texts.nameField) + QLatin1Char('"');
}

void TfrmParty::RefreshList()
{
    AdoItem.close();
    if (!ListSQL.isEmpty())
        AdoItem.setSql(ListSQL);
    // The statement is set between close and open, and the count and buttons follow once the new
    // rows are there.
    AdoItem.open();
    setStatus(0, countText(AdoItem));
    UpdateButtons(false);
}

void TfrmParty::UpdateButtons(bool editing)
{
    for (const char* n : { "bbAdd", "bbEdit", "bbDel", "bbFind", "bbFirst", "bbPrior", "bbNext", "bbLast" })
        setEnabled(QLatin1String(n), !editing);
    TfrmBase1::UpdateButtons(editing);
    // Set after the base call, so that the value chosen here is the one that stands.
    setEnabled(QStringLiteral("bbPrints"), !editing);
    // Without right 1 nothing can be typed anywhere (the grid is made read-only by the base).
    recordReadOnly = !right(1);
    // The number is typed only while the row is new.
    const bool inserting = AdoItem.state() == db::DatasetState::Insert;
    // The number is locked twice: here for the record page's editor and below on the dataset field
    // itself. The field exists only once declareFields has run, hence the test for it.
    readOnlyFields = inserting ? QStringList() : QStringList{ texts.numberField };
    if (AdoItem.hasField(texts.numberField))
        AdoItem.field(texts.numberField).readOnly = !inserting;
    panelsChanged();
}

void TfrmParty::FormActivate()
{
    TfrmRowList::FormActivate();
    ListSQL.clear();
}

void TfrmParty::DataSource1DataChange()
{
    setStatus(0, countText(AdoItem));
}

void TfrmParty::bbAddClick()
{
    showPage(1);
    AdoItem.append();
    core::WriteOperationLog(dm(), caption(), texts.addLog);
    // Has to follow append: UpdateButtons looks at the dataset state and leaves the number open
    // for typing only when it finds Insert. The log call above comes at 新增, not at 保存, so a row
    // cancelled later has been logged too.
    UpdateButtons(true);
    fillAddedRow();
    focusEditor(texts.nameField);
}

void TfrmParty::fillAddedRow()
{
    // Remembered so that rowProblem can tell a proposed number from a typed one. With 13 proposed,
    // a row still holding 13 may be renumbered, while a row changed to 20 is refused when 20 is
    // taken.
    m_proposed = NextNumber();
    // Cleared for the new row, or afterRowWrite would report a move that belonged to an earlier
    // one.
    m_movedFrom = 0;
    AdoItem.setValue(texts.numberField, m_proposed);
    fillNewRow();
}

// A row added in the grid gets the same number and defaults as one from 新增, but there is no page
// change and no log call.
bool TfrmParty::appendGridRow()
{
    AdoItem.append();
    fillAddedRow();
    return true;
}

void TfrmParty::bbEditClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    AdoItem.edit();
    UpdateButtons(true);
    showPage(1);
}

void TfrmParty::bbSaveClick()
{
    TfrmRowList::bbSaveClick();
    // Reached only when the base save returns; an exception from it skips both the log call and
    // the return to the list.
    core::WriteOperationLog(dm(), caption(), texts.saveLog);
    showPage(0);
}

void TfrmParty::bbCancelClick()
{
    TfrmRowList::bbCancelClick();
    showPage(0);
}

void TfrmParty::bbRefreshClick()
{
    RefreshList();
    showPage(0);
}

void TfrmParty::bbFindClick()
{
    const QString where = AskFindWhere(dm(), AdoItem);
    if (where.isEmpty())
        return;
    // The finder's text brings its own WHERE. Both values go into a single arg call, so a percent
    // sign inside the condition is not taken for a placeholder. For suppliers this replaces the
    // type's statement, so the search runs over all types until another node is chosen.
    ListSQL = QStringLiteral("SELECT * FROM %1 %2").arg(texts.table, where);
    RefreshList();
}

void TfrmParty::bbDelClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    // Name and tail are filled in by one arg call, so a party whose name contains %1 is still
    // shown as stored.
    const int answer = dm().prompt().message(QStringLiteral("真的要删除 %1%2").arg(quotedName(), texts.deleteTail),
                                             texts.deleteCaption, core::Icon::Question, core::Ok | core::Cancel, core::Ok);
    if (answer != core::Ok)
        return;
    // Told once the transaction is over.
    const QString refusal = deleteRowNow([this] { return useRefusal(); });
    // An empty text means the guard had no objection. The message box waits for the clerk, which
    // is why it must not open while the delete's locks are held.
    if (!refusal.isEmpty()) {
        dm().prompt().warn(refusal);
        return;
    }
    UpdateButtons(false);
}

// Gives the first problem found, or one with an empty message when the row may be written. It is
// not a pure test: a proposed number that is taken is changed in the row here. It runs before the
// post and again under the write's lock, so it must work on a row in either state.
TfrmRowList::Problem TfrmParty::rowProblem()
{
    // Trimmed first, so a name or number of blanks alone counts as empty.
    const QString name = AdoItem.asString(texts.nameField).trimmed();
    const QString number = AdoItem.asString(texts.numberField).trimmed();
    if (name.isEmpty())
        return { texts.noun + QStringLiteral("名称不能为空！"), texts.nameField };
    if (number.isEmpty())
        return { texts.noun + QStringLiteral("编号不能为空！"), texts.numberField };
    if (AdoItem.asString(kRecoll).trimmed().isEmpty())
        return { QStringLiteral("助记码不能为空！"), kRecoll };
    db::Connection& c = dm().conn();
    // True for a new row still being typed (Insert) and for one already posted but not yet written
    // (Inserted); the two calls of this check meet it in these different states.
    const bool adding = AdoItem.updateStatus() == db::UpdateStatus::Inserted || AdoItem.state() == db::DatasetState::Insert;
    const auto taken = [&](int n) {
        return c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = :no").arg(texts.numberField, texts.table), { { QStringLiteral("no"), n } })
            .isValid();
    };
    // The number the window proposed is never refused: whenever it is found
    // taken it moves on, and what is taken is asked again of the number it
    // moved to. Before the post this runs without the write's lock, so
    // another workstation's row can land between any two reads here; the
    // write asks once more under the lock, where nothing lands meanwhile.
    const bool proposed = adding && m_proposed != 0 && AdoItem.asInt(texts.numberField) == m_proposed;
    // The flag was worked out before the loop and stays true while m_proposed changes. If 13 is
    // taken and NextNumber gives 14, 14 is tested in its turn, and the loop ends at the first
    // number neither stored nor retired.
    while (proposed && (taken(m_proposed) || NumberRetired(c, texts.table, m_proposed)))
        moveProposedNumber();
    // Read after the loop, which may have changed the row. The text in number is older, but it is
    // used only in the refusals of a typed number, for which the loop does not run.
    const int no = AdoItem.asInt(texts.numberField);
    if (adding && !proposed) {
        if (taken(no))
            return { QStringLiteral("%1编号[%2]已存在，不可以重复使用！").arg(texts.noun, number), texts.numberField };
        // A bill typed against the deleted one would save under this one.
        if (NumberRetired(c, texts.table, no))
            return { QStringLiteral("%1编号[%2]曾给过已删除的%1，不可以重复使用！").arg(texts.noun, number), texts.numberField };
    }
    // The row's own number is excluded so that an edited party does not clash with itself. It must
    // be the number after a move: with the old 13, another workstation's new row 13 would be left
    // out and its equal name missed.
    const QVariant other = c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %1 <> :no AND %3 = :name")
                                        .arg(texts.numberField, texts.table, texts.nameField),
                                    { { QStringLiteral("no"), no }, { QStringLiteral("name"), name } });
    if (other.isValid())
        return { QStringLiteral("%1名称[%2]已存在，不可以重复创建！").arg(texts.noun, name), texts.nameField };
    return {};
}

void TfrmParty::moveProposedNumber()
{
    // Another workstation took it since 新增 (the check under the write's
    // lock sees its row): the clerk did not choose it, so the row takes the
    // next free one rather than being refused.
    const int next = NextNumber();
    // Keeps the first number only: a row that goes from 13 to 14 and then to 15 is reported as
    // moved from 13 to 15.
    if (m_movedFrom == 0)
        m_movedFrom = m_proposed;
    // Moves together with the row's number; if the two differed, rowProblem would take the new
    // number for a typed one and refuse it instead of moving on.
    m_proposed = next;
    if (AdoItem.state() == db::DatasetState::Insert || AdoItem.state() == db::DatasetState::Edit) {
        AdoItem.setValue(texts.numberField, next, true);
        return;
    }
    // Posted already, being written: posted again with the number (the
    // write takes that post as its own).
    AdoItem.edit();
    AdoItem.setValue(texts.numberField, next, true);
    AdoItem.post();
}

// Says nothing when the proposed number held. m_proposed may then stay set, which does no harm:
// rowProblem looks at it only for a row being added, and fillAddedRow replaces it.
void TfrmParty::afterRowWrite()
{
    if (m_movedFrom == 0)
        return;
    const QString shownFrom = QStringLiteral("%1").arg(m_movedFrom, CodeDisplayDigits, 10, QLatin1Char('0'));
    const QString shownTo = QStringLiteral("%1").arg(AdoItem.asInt(texts.numberField), CodeDisplayDigits, 10, QLatin1Char('0'));
    // Forgotten before the message appears, so the move is told once.
    m_movedFrom = 0;
    m_proposed = 0;
    dm().prompt().info(QStringLiteral("%1编号“%2”已被其他%1使用，本%1已改用下一个编号“%3”保存。").arg(texts.noun, shownFrom, shownTo));
}

QString TfrmParty::useRefusal()
{
    const QVariant no = AdoItem.asInt(texts.numberField);
    // A bill saving with this party meanwhile is waited for, and counted.
    framework::LockRecordForDelete(dm().conn(), texts.kind, no.toLongLong());
    // The lock comes before this search: in the other order, a bill saved between the two would go
    // unseen and lose its party.
    const QString kind = FirstUseKind(dm().conn(), uses(), no.toLongLong());
    if (!kind.isEmpty())
        return QStringLiteral("%1 %2 在%3中已经使用，不能删除此%1！").arg(texts.noun, quotedName(), kind);
    return {};
}

void TfrmParty::rowDeleting()
{
    // Leaves the record that NumberRetired finds in rowProblem: a typed number is refused for it,
    // and a proposed one moves on.
    RetireNumber(dm().conn(), texts.table, AdoItem.asInt(texts.numberField));
}

void TfrmParty::showProblem(const Problem& p)
{
    dm().prompt().info(p.message);
    // The editors are on the record page, so it is shown before the focus is set, also when the
    // row was typed in the grid.
    showPage(1);
    focusEditor(p.field);
}

// ---- customers ----------------------------------------------------------------------------

TfrmCustomers::TfrmCustomers(core::TDM& dm, QObject* parent)
    : TfrmParty(dm, QStringLiteral("客户档案"), 501,
                { QStringLiteral("Customers"), QStringLiteral("CustomerNO"), QStringLiteral("Customer"), QStringLiteral("客户"),
                  QStringLiteral("客户一览表"), QStringLiteral("客户详细资料"), QStringLiteral("新增客户"),
                  QStringLiteral("保存客户数据"), QStringLiteral("删除客户信息"), QStringLiteral(" 的客户资料吗？") },
                parent)
{
    pendingRows = framework::PendingRows::ChangedAndAdded;
    setObjectName(QStringLiteral("TfrmCustomers"));
    QList<db::FieldDef> fields = {
        column(QStringLiteral("CustomerNO"), QStringLiteral("客户编号"), 8),
        column(QStringLiteral("Customer"), QStringLiteral("客户名称"), 24),
        column(kRecoll, QStringLiteral("助记码"), 15),
        column(QStringLiteral("Operator"), QStringLiteral("业务员"), 8),
        column(QStringLiteral("Area"), QStringLiteral("业务区域"), 12),
    };
    fields << contactColumns() << column(QStringLiteral("isPlace"), QStringLiteral("交货点"), 6);
    // Types are given by position: the first column must stay CustomerNO and the last isPlace. A
    // column put before or after them would take the wrong type.
    fields.first().type = db::FieldType::Integer;
    fields.last().type = db::FieldType::Bool;
    declareFields(fields);
    recordEditors = {
        editor(QStringLiteral("CustomerNO"), QStringLiteral("客户编号："), 0, 0),
        editor(kRecoll, QStringLiteral("助记码："), 0, 1),
        editor(QStringLiteral("Customer"), QStringLiteral("客户名称："), 1, 0, EditorKind::Text, 2),
        editor(QStringLiteral("Operator"), QStringLiteral("业务员："), 2, 0),
        editor(QStringLiteral("Area"), QStringLiteral("业务区域："), 2, 1),
    };
    // The shared editors fill rows 3 to 9; isPlace takes the free right half of row 9 beside
    // TaxNO.
    recordEditors << contactEditors(3)
                  << editor(QStringLiteral("isPlace"), QStringLiteral("客户交货点类型"), 9, 1, EditorKind::Check)
                  << editor(QStringLiteral("Memo"), QStringLiteral("备注说明："), 10, 0, EditorKind::Memo, 2);
}

void TfrmCustomers::fillNewRow()
{
    // A new customer starts with the box unchecked rather than with no value.
    AdoItem.setValue(QStringLiteral("isPlace"), 0);
}

// ---- suppliers ----------------------------------------------------------------------------

TfrmProviders::TfrmProviders(core::TDM& dm, QObject* parent)
    : TfrmParty(dm, QStringLiteral("供应商资料"), 503,
                { QStringLiteral("Providers"), QStringLiteral("ProviderNO"), QStringLiteral("ProviderName"),
                  QStringLiteral("供应商"), QStringLiteral("供应商一览表"), QStringLiteral("供应商详细资料"),
                  QStringLiteral("新增供应商"), QStringLiteral("保存供应商数据"), QStringLiteral("删除供应商信息"),
                  QStringLiteral(" 的供应商资料吗？"), framework::NamedKind::Provider },
                parent)
{
    pendingRows = framework::PendingRows::Marked;
    setObjectName(QStringLiteral("TfrmProviders"));
    hasTree = true;
    QList<db::FieldDef> fields = {
        column(QStringLiteral("ProviderNO"), QStringLiteral("供应商编号"), 10),
        column(QStringLiteral("ProviderName"), QStringLiteral("供应商名称"), 24),
        column(kRecoll, QStringLiteral("助记码"), 15),
        column(QStringLiteral("TypeNO"), QStringLiteral("类型编号"), 6, false),
    };
    // Set before declareFields, which hands the definitions on to the dataset.
    fields.first().type = db::FieldType::Integer;
    fields << contactColumns();
    declareFields(fields);
    // TypeNO must stay the first editor: BuildTypeList and rowProblem reach its pick list through
    // recordEditors.first().
    recordEditors = {
        editor(QStringLiteral("TypeNO"), QStringLiteral("供应商类型："), 0, 0, EditorKind::ComboList),
        editor(QStringLiteral("ProviderName"), QStringLiteral("供应商名称："), 1, 0, EditorKind::Text, 2),
        editor(QStringLiteral("ProviderNO"), QStringLiteral("供应商编号："), 2, 0),
        editor(kRecoll, QStringLiteral("助记码："), 2, 1),
    };
    recordEditors << contactEditors(3)
                  << editor(QStringLiteral("Memo"), QStringLiteral("备注说明："), 10, 0, EditorKind::Memo, 2);
}

// Fills the tree, the editor's names and the codes stored for them from one query, so position n
// means the same type in all three. selectedTypeNO reads the code back out of the node text, so
// the brackets are part of the contract.
void TfrmProviders::BuildTypeList()
{
    treeNodes.clear();
    QStringList names, codes;
    for (const QVariantMap& r : dm().conn().rows(QStringLiteral("SELECT TypeNO, TypeName FROM ProvidersType ORDER BY TypeNO"))) {
        codes << RowValue(r, QStringLiteral("TypeNO")).toString();
        names << RowValue(r, QStringLiteral("TypeName")).toString();
        treeNodes << framework::SideNode{ QLatin1Char('[') + codes.last() + QStringLiteral("] ") + names.last(), {} };
    }
    recordEditors.first().pickList = names;
    pickValues.insert(QStringLiteral("TypeNO"), codes);
}

// Takes what stands between the leading bracket and the first closing one: for "[11] Paper" the
// closing bracket is at 3 and mid(1, 2) gives 11. Without a selected node the result is empty.
QString TfrmProviders::selectedTypeNO() const
{
    const QString text = selectedText();
    const int close = text.indexOf(QLatin1Char(']'));
    return text.startsWith(QLatin1Char('[')) && close > 0 ? text.mid(1, close - 1) : QString();
}

void TfrmProviders::FormCreate()
{
    TfrmParty::FormCreate();
    BuildTypeList();
    // Setting the path reads nothing by itself, hence the call below. With no types there is no
    // node and no list statement to prepare.
    treePath = treeNodes.isEmpty() ? QList<int>() : QList<int>{ 0 };
    if (!treePath.isEmpty())
        TreeView1Change();
    panelsChanged();
}

void TfrmProviders::FormActivate()
{
    TfrmParty::FormActivate();
    const QStringList before = pickValues.value(QStringLiteral("TypeNO"));
    // Taken before the rebuild, because the path is only a position. With 03 selected at position
    // 1, a new type 02 moves it to position 2, and the code is what finds it again.
    const QString selected = selectedTypeNO();
    BuildTypeList();
    const QStringList now = pickValues.value(QStringLiteral("TypeNO"));
    if (now == before)
        return;
    const int keep = now.indexOf(selected);
    treePath = keep >= 0 ? QList<int>{ keep } : now.isEmpty() ? QList<int>() : QList<int>{ 0 };
    panelsChanged();
    // Reads the list again only when the selected type is gone and another node took its place.
    // Not while a row is being edited: RefreshList closes the dataset and the typing would be
    // lost.
    if (keep < 0 && !treePath.isEmpty() && !rowEditing())
        TreeView1Change();
}

TfrmRowList::Problem TfrmProviders::rowProblem()
{
    const Problem p = TfrmParty::rowProblem();
    if (!p.message.isEmpty())
        return p;
    if (AdoItem.asString(QStringLiteral("TypeNO")).trimmed().isEmpty()) {
        // With no types at all the clerk cannot pick one, so the message says where to add them.
        if (pickValues.value(QStringLiteral("TypeNO")).isEmpty())
            return { QStringLiteral("供应商类型不能为空！还没有供应商类型，请先在 基础信息 → 供应商类型 中增加。"),
                     QStringLiteral("TypeNO") };
        return { QStringLiteral("供应商类型不能为空！"), QStringLiteral("TypeNO") };
    }
    // A type deleted since the window read the types is not given to a
    // supplier (checked again under the write's lock, which the type's
    // delete counts under too; PostgreSQL: held against that delete until
    // the write ends). A type stored before is not checked again.
    const QString type = AdoItem.asString(QStringLiteral("TypeNO"));
    const bool adding = AdoItem.updateStatus() == db::UpdateStatus::Inserted || AdoItem.state() == db::DatasetState::Insert;
    if (adding || AdoItem.oldValue(QStringLiteral("TypeNO")).toString() != type) {
        db::Connection& c = dm().conn();
        QString sql = QStringLiteral("SELECT TypeNO FROM ProvidersType WHERE TypeNO = :t");
        if (c.dialect().isPostgres())
            sql += QStringLiteral(" FOR KEY SHARE");
        if (!c.scalar(sql, { { QStringLiteral("t"), type } }).isValid()) {
            // The pick list was read earlier and may still hold the deleted type, so the message
            // can give its name; the code stands in when the name is missing or blank.
            const int at = pickValues.value(QStringLiteral("TypeNO")).indexOf(type);
            const QString shown = at >= 0 ? recordEditors.first().pickList.value(at) : type;
            return { QStringLiteral("供应商类型“%1”已被删除，请重新选择供应商类型！").arg(shown.trimmed().isEmpty() ? type : shown),
                     QStringLiteral("TypeNO") };
        }
    }
    return {};
}

void TfrmProviders::TreeView1Change()
{
    // Exactly the suppliers of the type: a code contained in another (1 in 11) is another type.
    ListSQL = QStringLiteral("SELECT * FROM Providers WHERE TypeNO = %1").arg(db::quoted(selectedTypeNO()));
    // While the dataset is closed and no rights are loaded, only the statement is prepared.
    if (AdoItem.active() || !Rights.isEmpty())
        RefreshList();
}

void TfrmProviders::fillNewRow()
{
    // With no node selected this is empty, and rowProblem asks for a type before the row is
    // written.
    AdoItem.setValue(QStringLiteral("TypeNO"), selectedTypeNO());
}

void TfrmProviders::FillEmptyRecoll()
{
    // The qualifier is needed: inside the class the plain name finds this method, which takes no
    // arguments.
    masterdata::FillEmptyRecoll(dm(), QStringLiteral("Providers"), QStringLiteral("ProviderNO"), QStringLiteral("ProviderName"), 50);
}

void TfrmProviders::bbRefreshClick()
{
    // Runs before the list is read, so the codes just filled in are shown.
    FillEmptyRecoll();
    TfrmParty::bbRefreshClick();
}

} // namespace masterdata
