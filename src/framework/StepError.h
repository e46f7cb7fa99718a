#pragma once
// How a window shows the error that stopped one of its steps: a lost
// connection with the program's network message (caption "网络断开",
// warning), anything else with its own text (caption "提示", error icon).
// Never an empty box: an error without text says that the step failed.

#include "core/Prompter.h"

#include <exception>

namespace framework {

void ShowStepError(core::Prompter& prompter, const std::exception& e);

} // namespace framework
