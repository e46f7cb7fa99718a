#pragma once
// Which toolbar items of a document window are enabled and visible, and
// whether its header and line grid accept typing, decided from the rights
// string and the state of the current bill alone. Kept free of any window so
// the whole rule table can be checked case by case.

#include "framework/FormTypes.h"

#include <QHash>
#include <QString>

namespace framework {

struct BillButtonInput {
    QString rights;          // "1"/"0" per operation, position 1 first
    bool editing = false;    // the header is being edited or inserted
    bool inserting = false;  // the header is a new bill never saved
    bool empty = false;      // the bill list has no row
    bool audited = false;    // State of the current bill
};

struct BillButtonStates {
    QHash<QString, ToolState> tools;   // by item name (bbAddList, bbSave, ...)
    bool headerEnabled = true;         // Panel1
    bool headerReadOnly = false;       // editors without Tag 8
    bool listEnabled = true;           // DBGrid2
    bool lineGridReadOnly = false;     // DBGrid1

    bool enabled(const QString& item) const { return tools.value(item).enabled; }
    bool visible(const QString& item) const { return tools.value(item).visible; }
};

// True when position (1-based) of rights holds "1".
bool RightAt(const QString& rights, int position);

// The rules, in order, a later one overriding an earlier one:
//  - while editing only 保存 and 取消 (and the line items the rights allow)
//    work, the list is locked;
//  - an audited bill offers 反审 only, an open one never 反审;
//  - each operation needs its rights position (1 新建, 2 修改/增行/删行,
//    3 删除, 4 审核, 5 反审, 6 查找记录, 7 查找单据, 8 另存为, 9 打印设置,
//    10 打印 and 开启预览); without 4 and 5 审核 and 反审 are hidden;
//  - an empty list disables everything that needs a bill;
//  - lines can be typed while a bill is edited by a user who may edit saved
//    bills (2), or who created this new bill (1); adding and deleting lines
//    during an edit also needs the new right (1);
//  - without the edit right a saved bill's header stays read-only, so typing
//    into it cannot open its lines either.
BillButtonStates ComputeBillButtons(const BillButtonInput& in);

} // namespace framework
