#pragma once
// Multi-select pickers made by class name. A document of one area may offer
// a picker that a later area builds (a sales register picking open
// production lines): the later area registers the picker's factory here at
// start, and the document creates it by name and runs it through the
// prompter like any picker. An unknown name makes nothing.

#include "framework/GetBase1.h"

#include <functional>
#include <memory>

namespace framework {

using PickerFactory = std::function<std::unique_ptr<TfrmGetBase1>(core::TDM& dm)>;

void RegisterPicker(const QString& className, PickerFactory factory);
void UnregisterPicker(const QString& className);
// nullptr when nobody registered className.
std::unique_ptr<TfrmGetBase1> CreatePicker(core::TDM& dm, const QString& className);
// The class names registered so far.
QStringList RegisteredPickers();

} // namespace framework
