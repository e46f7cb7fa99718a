/*
 * Sets up the log window's query and columns in the constructor; the base class does the rest.
 * Entries come in ID order, and ID itself is read but hidden.
 */
#include "system/OperationLog.h"

namespace admin {

TfrmOperationLog::TfrmOperationLog(core::TDM& dm, const QString& caption, QObject* parent)
    : TfrmFBase1(dm, caption, 106, parent)
{
    AdoItem.setSql(QStringLiteral("SELECT *\nFROM OperationLog\nORDER BY ID"));
    AdoItem.addField(QStringLiteral("ID"), db::FieldType::Integer).visible = false;
    db::FieldDef& date = AdoItem.addField(QStringLiteral("MDate"), db::FieldType::DateTime);
    date.displayLabel = QStringLiteral("日期");
    // In this format mm is the month and nn the minute.
    date.displayFormat = QStringLiteral("yyyy-mm-dd hh:nn:ss");
    date.displayWidth = 20;
    // Wide enough on opening to read a typical entry whole (characters); a
    // layout the user saved still wins.
    const struct {
        const char* name;
        const char* label;
        int width;
    } columns[] = {
        { "UserName", "用户名", 20 }, { "ComputerName", "计算机名", 18 }, { "MAC", "MAC", 18 },
        { "IPAddr", "IP地址", 16 },   { "ModuleName", "模块", 20 },       { "Operation", "操作日志", 60 },
    };
    // Adds the text columns in the table's order. The labels are UTF-8 literals and need fromUtf8,
    // while the plain ASCII field names do with QLatin1String.
    for (const auto& c : columns) {
        db::FieldDef& f = AdoItem.addField(QLatin1String(c.name), db::FieldType::String);
        f.displayLabel = QString::fromUtf8(c.label);
        f.displayWidth = c.width;
    }
}

} // namespace admin
