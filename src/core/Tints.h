#pragma once
// The tints a window gives a figure column and its footer cell, declared
// with the column's other display settings (db::FieldDef::background and
// footerBackground) where the window sets its formats, and drawn by the one
// grid. Prints leave them out.

#include "db/Dataset.h"

namespace core {

// 0xRRGGBB
inline constexpr int MoneyGreen = 0xC0DCC0;    // RGB(192, 220, 192)
inline constexpr int InfoColour = 0xFFFFE1;    // the tooltip background, RGB(255, 255, 225)
inline constexpr int NoTint = -1;

enum class TintAt { Column, Footer, ColumnAndFooter };

// Gives the field of ds the tint at the column's cells, its footer cell or
// both; a field the dataset does not have is passed over.
inline void Tint(db::Dataset& ds, const QString& field, int rgb, TintAt at = TintAt::ColumnAndFooter)
{
    if (!ds.hasField(field))
        return;
    db::FieldDef& f = ds.field(field);
    if (at != TintAt::Footer)
        f.background = rgb;
    if (at != TintAt::Column)
        f.footerBackground = rgb;
}

} // namespace core
