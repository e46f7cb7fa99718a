#pragma once
// Per-size parts of SELECT lists: one item per size of the size list (in
// [NO], [Size] order), each beginning with its separator so the caller appends
// the text right after its own columns; empty when [Size] has no row.
// Null-safe terms use COALESCE(x, 0). Aliases and openings ("SUM(", "-SUM(")
// are the caller's own text and are written unchanged; an opening gets its
// closing ")" after the last term. Size numbers are plain identifiers (the
// size list leaves out any that are not).

#include "core/DataModule.h"

#include <QString>

namespace core {

// ",a.Size01,a.Size02"; ",Size01,Size02" without alias.
QString SizeFieldList(TDM& dm, const QString& alias);
// ", SUM(a.Size01) as Size01" per size; prefix (e.g. "a.") written unchanged.
QString SizeSumList(TDM& dm, const QString& prefix);
// ", <opening>COALESCE(a.s, 0)-COALESCE(b.s, 0)<closing>  as s"
QString SizeDiffList(TDM& dm, const QString& opening, const QString& a, const QString& b);
// ", <opening>a.s-COALESCE(b.s, 0)<closing>  as s"
QString SizeColMinusList(TDM& dm, const QString& opening, const QString& a, const QString& b);
// ", <opening>COALESCE(a.s, 0)-COALESCE(b.s, 0)-COALESCE(c.s, 0)<closing> as s", and with four and five terms.
QString SizeDiff3List(TDM& dm, const QString& opening, const QString& a, const QString& b, const QString& c);
QString SizeDiff4List(TDM& dm, const QString& opening, const QString& a, const QString& b, const QString& c,
                      const QString& d);
QString SizeDiff5List(TDM& dm, const QString& opening, const QString& a, const QString& b, const QString& c,
                      const QString& d, const QString& e);
// ", <opening>COALESCE(a.s, 0)+COALESCE(b.s, 0)-COALESCE(c.s, 0)<closing> as s"
QString SizeSumDiffList(TDM& dm, const QString& opening, const QString& a, const QString& b, const QString& c);
// ", COALESCE(SUM(a.s), 0)-COALESCE(Max(b.s), 0) as s"
QString SizeSumMinusMaxList(TDM& dm, const QString& a, const QString& b);

// Display format for a number of decimals: "0.00" for 2, "#" for 0.
QString DecimalFormatMask(int decimals);

} // namespace core
