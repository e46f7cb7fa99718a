#pragma once
// What a print of a bill shows in one of its columns, read off the laid-out
// pages: each line's text under the column's title, then the total under it.

#include "framework/printing/ReportRender.h"

#include <QStringList>
#include <cmath>

namespace outsidetest {

// The texts a print shows in the column titled title: each data row's, then
// the total under it (empty when none).
inline QStringList printedColumn(const printing::PreparedReport& r, const QString& title)
{
    double left = -1, width = 0;
    for (const printing::PreparedItem* i : r.texts(0, printing::BandType::ColumnHeader))
        if (i->text == title) {
            left = i->rect.left();
            width = i->rect.width();
        }
    QStringList out;
    if (left < 0)
        return out;
    for (const printing::BandType band : { printing::BandType::MasterData, printing::BandType::ColumnFooter, printing::BandType::ReportSummary })
        for (const printing::PreparedItem* i : r.texts(0, band))
            if (std::abs(i->rect.left() - left) < 0.5 && std::abs(i->rect.width() - width) < 0.5)
                out << i->text;
    return out;
}

} // namespace outsidetest
