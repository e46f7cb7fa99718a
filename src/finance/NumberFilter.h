#pragma once
// Number lists of the filter panels ("客户编号：", "厂商编号：" ...): they reach
// SQL only as whole numbers. A list holding anything else is refused, never
// trimmed down to its numbers (an unreadable list must not widen to "all").

#include "framework/ToolForm.h"

namespace finance {

// The whole numbers of a comma list, tidied and joined by commas; false (list
// untouched) when a part is not a whole number.
bool ParseNumberList(const QString& typed, QString& list);

// The number list of a form's filter box: the tidied list is written back
// into the box; a box holding anything else is refused with
// "请在“<label>”中输入数字。" and false.
bool NumberListFilter(framework::ToolForm& form, const char* box, QString& list);

} // namespace finance
