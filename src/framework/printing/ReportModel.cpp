/*
 * Lookups, usable-area arithmetic and naming for the report tree of pages, bands and objects.
 * Searches run in stored order and stop at the first match, and names compare without regard to
 * case. What they return points into the vectors that hold the tree, so it stays valid only until
 * one of those vectors reallocates or is destroyed. A search that finds nothing gives a null
 * pointer.
 */
#include "framework/printing/ReportModel.h"

#include <QHash>

#include <algorithm>

namespace printing {

ReportObject* Band::object(const QString& n)
{
    for (auto& o : objects)
        if (o.name.compare(n, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

double ReportPage::contentWidth() const
{
    // Landscape takes the longer side whichever field holds it: 210 x 297 with margins of 10 gives
    // 277 mm, about 1047 units. Portrait uses the width as stored.
    const double w = landscape ? std::max(paperWidth, paperHeight) : paperWidth;
    return (w - leftMargin - rightMargin) * kUnitsPerMM;
}

double ReportPage::contentHeight() const
{
    const double h = landscape ? std::min(paperWidth, paperHeight) : paperHeight;
    return (h - topMargin - bottomMargin) * kUnitsPerMM;
}

Band* ReportPage::band(BandType t)
{
    for (auto& b : bands)
        if (b.type == t)
            return &b;
    return nullptr;
}

Band& ReportPage::addBand(BandType t, const QString& n, double height)
{
    Band b;
    b.type = t;
    b.name = n;
    b.height = height;
    // The vector may reallocate here, which leaves references and pointers from earlier calls
    // dangling; finish with one band before adding the next, or look it up again.
    bands.push_back(b);
    return bands.back();
}

ReportObject* Report::findObject(const QString& n)
{
    for (auto& p : pages)
        for (auto& b : p.bands)
            if (auto* o = b.object(n))
                return o;
    return nullptr;
}

Band* Report::findBand(const QString& n)
{
    for (auto& p : pages)
        for (auto& b : p.bands)
            if (b.name.compare(n, Qt::CaseInsensitive) == 0)
                return &b;
    return nullptr;
}

QString Report::uniqueName(const QString& prefix) const
{
    // The lowest free number wins, so gaps are filled: with Memo1 and Memo3 present, "Memo" gives
    // Memo2. Nothing is reserved, so a second call before the name is used gives the same answer.
    for (int i = 1;; ++i) {
        const QString n = prefix + QString::number(i);
        bool used = false;
        for (const auto& p : pages)
            for (const auto& b : p.bands) {
                used = used || b.name.compare(n, Qt::CaseInsensitive) == 0;
                for (const auto& o : b.objects)
                    used = used || o.name.compare(n, Qt::CaseInsensitive) == 0;
            }
        if (!used)
            return n;
    }
}

QString bandTypeName(BandType t)
{
    switch (t) {
    case BandType::ReportTitle: return QStringLiteral("ReportTitle");
    case BandType::PageHeader: return QStringLiteral("PageHeader");
    case BandType::ColumnHeader: return QStringLiteral("ColumnHeader");
    case BandType::MasterData: return QStringLiteral("MasterData");
    case BandType::ColumnFooter: return QStringLiteral("ColumnFooter");
    case BandType::ReportSummary: return QStringLiteral("ReportSummary");
    case BandType::PageFooter: return QStringLiteral("PageFooter");
    case BandType::DetailData: return QStringLiteral("DetailData");
    }
    return {};
}

namespace {

QString bandKindCaption(BandType t)
{
    switch (t) {
    case BandType::ReportTitle: return QStringLiteral("报表标题");
    case BandType::PageHeader: return QStringLiteral("页眉");
    case BandType::ColumnHeader: return QStringLiteral("列标题");
    case BandType::MasterData: return QStringLiteral("主数据");
    case BandType::ColumnFooter: return QStringLiteral("列脚注");
    case BandType::ReportSummary: return QStringLiteral("报表汇总");
    case BandType::PageFooter: return QStringLiteral("页脚");
    case BandType::DetailData: return QStringLiteral("明细数据");
    }
    return {};
}

} // namespace

QStringList bandCaptions(const ReportPage& page)
{
    // Counted before any caption is made, so that the first band of a repeated kind already gets
    // its number.
    QHash<int, int> ofKind;
    for (const Band& b : page.bands)
        ++ofKind[int(b.type)];
    QHash<int, int> seen;
    QStringList out;
    for (const Band& b : page.bands) {
        const QString kind = bandKindCaption(b.type);
        // The counter moves only for repeated kinds: master data, page header, master data become
        // 主数据1, 页眉, 主数据2.
        out << (ofKind.value(int(b.type)) > 1 ? kind + QString::number(++seen[int(b.type)]) : kind);
    }
    return out;
}

} // namespace printing
