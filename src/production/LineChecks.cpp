/*
 * Answers the line questions the production bills ask around a save: each check returns the
 * refusal text of the first problem it meets, or an empty string, and leaves showing that text and
 * stopping the save to its caller.
 */
#include "production/LineChecks.h"

#include "core/Captions.h"
#include "db/Dataset.h"
#include "framework/Base2.h"

namespace production {

framework::SourceLink ProductionLineLink(const QString& column, const QString& noun)
{
    framework::SourceLink l;
    l.column = column;
    l.table = QStringLiteral("Make_Item");
    l.noun = noun;
    l.nameField = QStringLiteral("Make_BillNO");
    return l;
}

QString LineHeadProblem(core::TDM& dm, const db::Dataset& line)
{
    if (line.asString(QStringLiteral("ProductNO")).trimmed().isEmpty())
        return QStringLiteral("[%1]不能为空，请先输入！")
            .arg(core::GetProductFieldCaption(dm, QStringLiteral("ProductNO"), QStringLiteral("型号")));
    if (line.asString(QStringLiteral("Type")).trimmed().isEmpty())
        return QStringLiteral("[类型]不能为空，请先输入！");
    if (line.asString(QStringLiteral("Unit")).trimmed().isEmpty())
        return QStringLiteral("[单位]不能为空，请先输入！");
    return {};
}

// The zero test comes first, so a line without a quantity is refused for that before its sizes are
// compared with it.
QString LineQtyProblem(framework::TfrmBase2& bill, db::Dataset& line)
{
    if (line.asFloat(QStringLiteral("Qty")) == 0)
        return QStringLiteral("[数量]不能为零，请先输入！");
    return bill.lineSizeRefusal(line);
}

} // namespace production
