#pragma once
// Templates in the report engine's design format: the part of the
// FastReport 4 XML (.fr3) that our reports use (report pages, the seven band
// kinds, memo, line and picture views, fonts, frames, alignment, display
// formats). Existing simple templates load, and what we save opens in the
// same format. Elements outside that part are skipped on reading.

#include "framework/printing/ReportModel.h"

#include <QByteArray>
#include <QString>

namespace printing {

// Parses a design. Returns false (and the reason in error) when the text is
// not a report design.
bool readFr3(const QByteArray& data, Report& report, QString* error = nullptr);
QByteArray writeFr3(const Report& report);

bool loadFr3File(const QString& path, Report& report, QString* error = nullptr);
bool saveFr3File(const QString& path, const Report& report, QString* error = nullptr);

} // namespace printing
