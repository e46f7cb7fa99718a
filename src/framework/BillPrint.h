#pragma once
// A bill printed with one of the layouts of its module's print folder (the
// print drop-down's templates and reports).

#include <QString>

namespace framework {

class TfrmBase2;

// Prints the bill as its print button does, with the layout name from the
// print folder's subfolder of module (0: the print folder itself). The
// folder and the bill's print key are as before afterwards, also when the
// print fails.
void PrintWithLayout(TfrmBase2& bill, int module, const QString& name);

} // namespace framework
