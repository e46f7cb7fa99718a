#pragma once
// The settlement dialog of the reconciliation by quantity on screen.

class QWidget;

namespace core {
class DialogForm;
}

namespace finance::ui {

// Runs a TfrmChooseDlg1 modally; "确定" closes it only when the form accepts.
bool RunChooseDlg1(core::DialogForm& form, QWidget* parent);

} // namespace finance::ui
