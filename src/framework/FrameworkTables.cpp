#include "framework/FrameworkTables.h"

namespace framework {

using db::TableBuilder;

void registerFrameworkTables(db::SchemaRegistry& reg)
{
    const QString area = QStringLiteral("framework");

    // Report designs kept in the database; the lowest ID of a name wins.
    TableBuilder(reg, QStringLiteral("ReportTable"), area)
        .identity(QStringLiteral("ID")).key()
        .text(QStringLiteral("RptName"), 100)
        .text(QStringLiteral("RptType"), 10)
        .blob(QStringLiteral("RptDesign"))
        .dateTime(QStringLiteral("LastDate"));

    // User-defined reports: the tree of groups and reports, and the parameter
    // controls of each report.
    TableBuilder(reg, QStringLiteral("ReportInfo"), area)
        .integer(QStringLiteral("ID")).notNull().key()
        .text(QStringLiteral("Name"), 100)
        .integer(QStringLiteral("FatherId")).def(0)
        .memo(QStringLiteral("frontSQL"))
        .memo(QStringLiteral("lastSQL"));
    // "Default" cannot stand as an unquoted column name on either back end, so
    // the initial value of a control lives in DefaultValue; the exchange file
    // copies columns by position and is not affected by the name.
    TableBuilder(reg, QStringLiteral("ReportConfig"), area)
        .integer(QStringLiteral("GroupID")).notNull()
        .integer(QStringLiteral("KindID")).notNull()
        .integer(QStringLiteral("Number"))
        .text(QStringLiteral("KJName"), 20).notNull()
        .integer(QStringLiteral("KJLeft"))
        .integer(QStringLiteral("KJTop"))
        .integer(QStringLiteral("KJWidth"))
        .integer(QStringLiteral("KJHeight"))
        .text(QStringLiteral("CS"), 100)
        .integer(QStringLiteral("IsNum")).def(0)
        .text(QStringLiteral("OperSign"), 2)
        .text(QStringLiteral("DefaultValue"), 200)
        .primaryKey({ QStringLiteral("GroupID"), QStringLiteral("KJName") });
}

} // namespace framework
