#pragma once
// The exchange file of user-defined reports: a 7-Zip archive, under the
// [Security] ReportDesignPassword setting, of "ReportInfo.qdx" and
// "ReportConfig.qdx", each the Dataset's own JSON recordset with the columns
// in the fixed order below. An import copies the rows by position, so files
// from another database keep their IDs (and with them the role grants).
// Archives of the former Windows program (RAR with ADTG recordsets) cannot
// be read.

#include <QString>
#include <QStringList>

namespace core {
class TDM;
}

namespace printing {

inline const QString ReportInfoFile = QStringLiteral("ReportInfo.qdx");
inline const QString ReportConfigFile = QStringLiteral("ReportConfig.qdx");
QStringList ReportInfoColumns();     // ID, Name, FatherId, frontSQL, lastSQL
QStringList ReportConfigColumns();   // GroupID ... OperSign, DefaultValue

// ".qdx" appended unless the name holds ".QDX" in any letter case.
QString ExchangeFileName(const QString& chosen);

// The archive password: Setting.INI [Security] ReportDesignPassword, by
// default the designer's long-standing one.
QString ReportDesignPassword(const core::TDM& dm);

// Packs every definition into archive. False when packing failed.
bool ExportReportDesigns(core::TDM& dm, const QString& archive);
// Replaces every definition by the archive's, in one transaction. False
// with error set when the archive does not unpack or its files are not two
// recordsets of the right columns; nothing is changed then. Throws
// db::DbError when a row cannot be written (rolled back).
bool ImportReportDesigns(core::TDM& dm, const QString& archive, QString& error);

} // namespace printing
