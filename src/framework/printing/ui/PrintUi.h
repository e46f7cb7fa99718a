#pragma once
// Installs the Qt windows of printing: the preview and the printer as the
// report output, the print setup window and the designer. The program calls
// it once after creating the application object.

namespace printing::ui {

void installPrintUi();

} // namespace printing::ui
