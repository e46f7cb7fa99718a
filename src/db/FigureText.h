#pragma once
// A figure at a fixed number of places, as every window shows it and every
// print prints it: the grids' display formats, the report engine's number
// formats and the amount in words all round through these, so that a line,
// its total, the words and the screen never tell two figures apart.

#include <QString>

namespace db {

// |value| × 10^decimals rounded to a whole number as the user reads the
// figure: its fifteen significant digits (as an editor shows it), halves
// away from zero. 0.705, held as 0.70499999999999996, at two places is
// 71, not the 70 of its binary value; what is left of a binary error never
// turns a half down.
long double roundedAsRead(double value, int decimals);

// The figure in plain digits with decimals places (none below 0), rounded
// by roundedAsRead: 0.705 -> "0.71", -2.5 at none -> "-3". The sign shows
// only where a digit that is not 0 does ("-0.001" at two places is "0.00").
QString fixedAsRead(double value, int decimals);

// The places a figure is shown with: decimals, or nine when decimals would
// round a figure that is not 0 away to nothing (0.3 at none shows as 0.3,
// never as empty or 0). Below a billionth what is left is a sum's binary
// error: 0, shown at decimals.
int placesShown(double value, int decimals);

// The figure as a box or a print shows it at decimals places: fixedAsRead
// at placesShown, without the zeros past decimals that a figure shown in
// full leaves (0.705 at two -> "0.71", 0.3 at none -> "0.3").
QString figureAtPlaces(double value, int decimals);

// The decimals a display mask shows ("0.00" and "#.##": 2, "#,##0": 0);
// of its first section only.
int maskDecimals(const QString& mask);

// The figure figureAtPlaces shows, as a number: what a total of figures as
// they are shown adds (-3.675 at two places is -3.68, 0.3 at none 0.3).
double figureShown(double value, int decimals);

} // namespace db
