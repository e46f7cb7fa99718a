#pragma once
// The Qt view of the input-method dialog "设置输入法".

namespace core {

// Makes the Qt prompter show TfrmSetIME forms.
void registerSetIMEView();

} // namespace core
