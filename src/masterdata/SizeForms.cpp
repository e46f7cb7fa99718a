/*
 * Runs two list windows: one for the sizes themselves and one for the size types that say which
 * sizes a document uses. A new size gets the next SizeNO code, and saving it also adds the
 * database columns of that code. The size type window then builds one grid column per size from
 * core::SizeList. In the size window m_editOpened is the gate for editing: 新增 and 修改 open it, and
 * a finished write or 取消 closes it.
 */
#include "masterdata/SizeForms.h"

#include "masterdata/Lists.h"

#include "core/Keys.h"
#include "core/OperationLog.h"
#include "core/Sizes.h"
#include "db/Schema.h"
#include "masterdata/Declarations.h"

namespace masterdata {

namespace {

const QString kSizeNO = QStringLiteral("SizeNO");

db::FieldDef labelled(const QString& name, const QString& label, int width, db::FieldType type = db::FieldType::String)
{
    return ColumnDef(name, label, width, true, type);
}

// "[caption]不能为空，请先输入！" when the field is blank; empty otherwise.
QString blankProblem(const db::Dataset& ds, const QString& field, const QString& caption)
{
    return ds.asString(field).trimmed().isEmpty() ? QStringLiteral("[%1]不能为空，请先输入！").arg(caption) : QString();
}

} // namespace

// An empty last code starts from Size00 and gives Size01; Size09 gives Size10. After Size99 the
// result would have seven characters, so an empty string reports that the codes are used up.
QString NextSizeCode(const QString& last)
{
    const QString next = core::IncrementTrailingNumber(last.isEmpty() ? QStringLiteral("Size00") : last);
    return next.size() > 6 ? QString() : next;
}

// ---- TfrmSize ------------------------------------------------------------------------------

TfrmSize::TfrmSize(core::TDM& dm, QObject* parent) : TfrmRowList(dm, QStringLiteral("尺码设置"), 509, parent)
{
    pendingRows = framework::PendingRows::ChangedAndAdded;
    setObjectName(QStringLiteral("TfrmSize"));
    AdoItem.sql() = QStringList{ QStringLiteral("SELECT *"), QStringLiteral("FROM Size"), QStringLiteral("ORDER BY NO, Size") };
    AdoItem.addField(labelled(QStringLiteral("NO"), QStringLiteral("序号"), 6, db::FieldType::Integer));
    AdoItem.addField(labelled(kSizeNO, kSizeNO, 8)).visible = false;
    AdoItem.addField(labelled(QStringLiteral("Size"), QStringLiteral("尺码"), 8));
    AdoItem.afterInsert = [this](db::Dataset&) { AdoItemAfterInsert(); };
    // Typing into the grid starts no edit: only 新增 and 修改 open a row.
    AdoItem.beforeEdit = [this](db::Dataset&) {
        // The gate also applies to edit() calls made by code, such as the one in writeRow that
        // reopens a row after a failed write.
        if (!m_editOpened)
            throw db::Abort();
    };
    // Wraps the handler set by TfrmRowList, which does the actual write, so that one must be
    // captured and called. The flag is cleared only after it returns: when a write fails, writeRow
    // calls edit(), and with the flag already down beforeEdit would abort it and the typed values
    // could not be edited again.
    AdoItem.afterPost = [this, write = AdoItem.afterPost](db::Dataset& ds) {
        write(ds);
        m_editOpened = false;
    };
}

QList<framework::ToolItem> TfrmSize::toolItems() const
{
    QList<framework::ToolItem> items = TfrmRowList::toolItems();
    items.removeIf([](const framework::ToolItem& t) { return t.name == QLatin1String("bbDel"); });
    return items;
}

// The base runs first, so these settings override what it set. Right 1 covers both 新增 and 修改 here.
void TfrmSize::applyRights()
{
    TfrmRowList::applyRights();
    setVisible(QStringLiteral("bbDel"), false);
    setEnabled(QStringLiteral("bbDel"), false);
    // Position 2 is 查询 here, not 删除: the base's delete rule does not apply.
    if (!right(1)) {
        setEnabled(QStringLiteral("bbAdd"), false);
        setEnabled(QStringLiteral("bbEdit"), false);
    }
}

void TfrmSize::RefreshList()
{
    TfrmRowList::RefreshList();
    setStatus(0, countText(AdoItem));
}

void TfrmSize::DataSource1DataChange()
{
    TfrmRowList::DataSource1DataChange();
    UpdateButtons(rowEditing());
}

// Sorting as text finds the highest code only because the codes have two digits: Size09 sorts
// below Size10, but Size100 would sort below Size99. An empty table gives a null, which leads to
// Size01.
QString TfrmSize::NextSizeNO()
{
    const QVariant last = dm().conn().scalar(QStringLiteral("SELECT SizeNO FROM Size ORDER BY SizeNO DESC") + dm().conn().dialect().limit(1));
    return NextSizeCode(last.toString());
}

void TfrmSize::AdoItemAfterInsert()
{
    const QString code = NextSizeNO();
    // The new row is cancelled before the throw so that no row without a code stays in the list.
    // The exception then reaches bbAddClick, which closes the gate again.
    if (code.isEmpty()) {
        AdoItem.cancel();
        throw db::DbError(QStringLiteral("尺码编号已用到 Size99，不能再增加尺码！"));
    }
    AdoItem.setValue(kSizeNO, code);
}

void TfrmSize::bbAddClick()
{
    m_editOpened = true;
    try {
        AdoItem.append();
    } catch (...) {
        m_editOpened = false;
        throw;
    }
    // Reached only when the row was really opened; a failed append is not logged.
    core::WriteOperationLog(dm(), caption(), QStringLiteral("新增尺码"));
    UpdateButtons(true);
}

void TfrmSize::bbEditClick()
{
    if (!AdoItem.active() || AdoItem.isEmpty())
        return;
    m_editOpened = true;
    AdoItem.edit();
    UpdateButtons(true);
}

void TfrmSize::bbSaveClick()
{
    // Posts and writes the row. If this throws, the reload and the log entry are skipped, so only
    // a completed save is logged.
    TfrmRowList::bbSaveClick();
    RefreshList();
    core::WriteOperationLog(dm(), caption(), QStringLiteral("保存尺码数据"));
    UpdateButtons(false);
}

void TfrmSize::bbCancelClick()
{
    TfrmRowList::bbCancelClick();
    m_editOpened = false;
}

// Called before the post and again under the table's write lock. The second call is the one that
// catches a size another workstation saved in between.
TfrmRowList::Problem TfrmSize::rowProblem()
{
    QString text = blankProblem(AdoItem, QStringLiteral("NO"), QStringLiteral("序号"));
    if (text.isEmpty())
        text = blankProblem(AdoItem, QStringLiteral("Size"), QStringLiteral("尺码"));
    // Two columns of one label would take each other's quantities in every
    // size grid and print: a size is there once.
    if (text.isEmpty()) {
        // Both sides are trimmed, so "38 " and "38" count as the same size. Leaving out the row's
        // own SizeNO lets an existing size be edited without clashing with itself.
        const QString size = AdoItem.asString(QStringLiteral("Size")).trimmed();
        const QVariant other = dm().conn().scalar(
            QStringLiteral("SELECT SizeNO FROM Size WHERE TRIM(Size) = :s AND SizeNO <> :no"),
            { { QStringLiteral("s"), size }, { QStringLiteral("no"), AdoItem.asString(kSizeNO) } });
        if (other.isValid() && !other.isNull())
            text = QStringLiteral("尺码[%1]已经存在，不能重复设置！").arg(size);
    }
    return { text, {} };
}

void TfrmSize::beforeRowWrite()
{
    // The row and its columns are written together: a failure leaves neither.
    if (AdoItem.updateStatus() == db::UpdateStatus::Inserted)
        db::SchemaInstaller(dm().conn()).addSizeColumn(AdoItem.asString(kSizeNO));
}

// Called by writeRow after the locked write has finished, so the new size is already stored. The
// call is made for its effect; the returned list is not used.
void TfrmSize::afterRowWrite()
{
    core::SizeList(dm(), true);
}

// ---- TfrmSizeDefine ------------------------------------------------------------------------

TfrmSizeDefine::TfrmSizeDefine(core::TDM& dm, QObject* parent)
    : TfrmKeptCodeList(dm, QStringLiteral("尺码对照表"), 510, SizeTypeCodes(), parent)
{
    setObjectName(QStringLiteral("TfrmSizeDefine"));
    AdoItem.sql() = QStringList{ QStringLiteral("SELECT *"), QStringLiteral("FROM SizeDefine"), QStringLiteral("ORDER BY TypeNO") };
    AdoItem.addField(labelled(QStringLiteral("ID"), QStringLiteral("ID"), 4, db::FieldType::Integer)).visible = false;
    AdoItem.addField(labelled(QStringLiteral("TypeNO"), QStringLiteral("尺码编号"), 8));
    AdoItem.addField(labelled(QStringLiteral("TypeName"), QStringLiteral("尺码类型"), 12));
    AdoItem.addField(labelled(QStringLiteral("IsSign"), QStringLiteral("标记"), 4, db::FieldType::Bool));
    // Checks the code, then the name, then the size cells, and shows only the first problem. The
    // Abort stops the post after the message.
    AdoItem.beforePost = [this](db::Dataset& ds) {
        QString text = blankProblem(ds, QStringLiteral("TypeNO"), QStringLiteral("尺码编号"));
        if (text.isEmpty())
            text = blankProblem(ds, QStringLiteral("TypeName"), QStringLiteral("尺码类型"));
        if (text.isEmpty())
            text = sizeCellsProblem(ds);
        if (!text.isEmpty()) {
            this->dm().prompt().info(text);
            throw db::Abort();
        }
    };
}

void TfrmSizeDefine::FormShow()
{
    // The columns depend on the sizes stored, so they are added at the first showing and not in
    // the constructor. The flag keeps a second FormShow from adding them again. In each pair,
    // first is the field name, such as Size01, and second is the label shown.
    if (!m_sizeFieldsAdded) {
        m_sizeFieldsAdded = true;
        for (const auto& size : core::SizeList(dm(), true)) {
            AdoItem.addField(labelled(size.first, size.second, 4));
            m_sizeFields << size.first;
        }
    }
    TfrmBase1::FormShow();
}

// One filled size cell is enough to pass; a cell with only blanks counts as empty. The result is
// an empty string when the row is in order.
QString TfrmSizeDefine::sizeCellsProblem(const db::Dataset& ds) const
{
    // A document of a type that names no size would show 尺码 ticked and
    // not one size column.
    for (const QString& field : m_sizeFields)
        if (ds.hasField(field) && !ds.asString(field).trimmed().isEmpty())
            return {};
    // With no sizes at all the loop above has nothing to check, so this case gets its own message:
    // the user must first create sizes, not fill in cells.
    if (m_sizeFields.isEmpty())
        return QStringLiteral("还没有尺码，尺码类型用不上：请先在 基础信息 → 尺码设置 中增加尺码（如 35 到 40），再打开尺码对照表。");
    return QStringLiteral("尺码类型[%1]的尺码都是空的：请在各尺码下填写这一类型的尺码（如 35、36），"
                          "留空的尺码不在这一类型中使用。")
        .arg(ds.asString(QStringLiteral("TypeName")).trimmed());
}

} // namespace masterdata
