#include "system/OperationLog.h"

namespace admin {

TfrmOperationLog::TfrmOperationLog(core::TDM& dm, const QString& caption, QObject* parent)
    : TfrmFBase1(dm, caption, 106, parent)
{
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM OperationLog\nORDER BY ID"));
    AdoItem.addField(QStringLiteral("ID"), db::FieldType::Integer).visible = false;
    db::FieldDef& date = AdoItem.addField(QStringLiteral("MDate"), db::FieldType::DateTime);
    date.displayLabel = QStringLiteral("日期");
    date.displayFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
    const struct {
        const char* name;
        const char* label;
    } columns[] = {
        { "UserName", "用户名" }, { "ComputerName", "计算机名" }, { "MAC", "MAC" },
        { "IPAddr", "IP地址" },   { "ModuleName", "模块" },       { "Operation", "操作日志" },
    };
    for (const auto& c : columns)
        AdoItem.addField(QLatin1String(c.name), db::FieldType::String).displayLabel = QString::fromUtf8(c.label);
}

} // namespace admin
