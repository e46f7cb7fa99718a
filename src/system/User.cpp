/*
 * Edits the rows of UserInfo while keeping the password cipher out of sight. The constructor
 * declares the columns and hooks two change handlers, and FormShow() then narrows the query and
 * fields for one edition before the base class opens the list. A password typed into the extra
 * column goes through AdoItemUserPasswordSetText(), which writes the cipher to UserPassword and
 * leaves a mask behind. The flag m_settingPassword keeps that write of the mask from being handled
 * as new input.
 */
#include "system/User.h"

#include "core/Login.h"

namespace admin {

namespace {
const QString PasswordMask = QStringLiteral("******");
}

TfrmUser::TfrmUser(core::TDM& dm, const QString& caption, QObject* parent) : TfrmBase1(dm, caption, 103, parent)
{
    AdoItem.setSql(QStringLiteral("select *\nfrom UserInfo"));
    UpdateTable = QStringLiteral("UserInfo");
    UpdateKeys = QStringList { QStringLiteral("UserId") };
    const struct {
        const char* name;
        const char* label;
        db::FieldType type;
    } fields[] = {
        { "UserId", "用户编码", db::FieldType::String },
        { "UserName", "用户名", db::FieldType::String },
        { "UserPassword", "密码", db::FieldType::String },
        { "AutoOpenForm", "启动时打开", db::FieldType::String },
        { "DeptName", "隶属部门", db::FieldType::String },
        { "isCantViewPrice", "禁止查看价格", db::FieldType::Bool },
        { "isCantChooseSizeType", "禁止选尺码", db::FieldType::Bool },
        { "isViewSelf", "禁看他人的单", db::FieldType::Bool },
        { "ViewCustomers", "只准查看的客户", db::FieldType::String },
    };
    for (const auto& f : fields)
        AdoItem.addField(QLatin1String(f.name), f.type).displayLabel = QString::fromUtf8(f.label);
    AdoItem.field(QStringLiteral("UserPassword")).visible = false;
    db::FieldDef& typed = AdoItem.addField(TypedPasswordField, db::FieldType::String, 50);
    typed.displayLabel = QStringLiteral("密码");
    // This column exists only in the grid, so it is kept out of the update; what gets saved is
    // UserPassword.
    typed.inUpdate = false;
    typed.onChange = [this](db::Dataset& ds, const QString&) {
        if (!m_settingPassword)
            AdoItemUserPasswordSetText(ds.asString(TypedPasswordField));
    };
    AdoItem.field(QStringLiteral("UserId")).onChange = [this](db::Dataset&, const QString&) { AdoItemUserIdChange(); };
}

void TfrmUser::FormShow()
{
    // The delivery-note edition keeps only the user's id, name and password.
    if (dm().sys.iSoftType == 1) {
        // The query and the field list have to shrink together: each field removed below is one
        // the shorter select no longer returns.
        AdoItem.close();
        AdoItem.setSql(QStringLiteral("select UserId, UserName, UserPassword\nfrom UserInfo"));
        for (const char* f : { "AutoOpenForm", "DeptName", "isCantViewPrice", "isCantChooseSizeType", "isViewSelf", "ViewCustomers" })
            AdoItem.removeField(QLatin1String(f));
    }
    TfrmBase1::FormShow();
}

void TfrmUser::AdoItemAfterOpen()
{
    // These fields are still there to be hidden, because FormShow() removes them only when
    // iSoftType is 1.
    if (dm().sys.iSoftType == 0) {
        AdoItem.field(QStringLiteral("DeptName")).pickList = QStringList { QStringLiteral("采购部") };
        for (const char* f : { "DeptName", "isCantChooseSizeType", "isViewSelf", "ViewCustomers" })
            AdoItem.field(QLatin1String(f)).visible = false;
    }
    AdoItem.field(QStringLiteral("UserPassword")).visible = false;
    TfrmBase1::AdoItemAfterOpen();
}

// A row that already has a cipher keeps it, so correcting the user id does not reset the password.
void TfrmUser::AdoItemUserIdChange()
{
    // A new user logs in with an empty password until he sets one.
    if (AdoItem.asString(QStringLiteral("UserPassword")).isEmpty())
        AdoItem.setValue(QStringLiteral("UserPassword"), core::EncryptPassword(dm(), QString()));
}

void TfrmUser::AdoItemUserPasswordSetText(const QString& typed)
{
    // The mask coming back means the cell was left as it was; enciphering it would replace the
    // real password with six asterisks.
    if (typed == PasswordMask)
        return;
    m_settingPassword = true;
    framework::ScopeExit reset([this] { m_settingPassword = false; });
    AdoItem.setValue(QStringLiteral("UserPassword"), core::EncryptPassword(dm(), typed));
    AdoItem.setValue(TypedPasswordField, PasswordMask);
}

} // namespace admin
