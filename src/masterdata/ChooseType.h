#pragma once
// TfrmChooseType (删除类别): before a category is deleted the user picks the
// category that takes over its items and direct sub-categories. The caller
// fills the fields, runs the dialog through the prompter and, on OK, reads
// the chosen heir. The list offers every category outside the deleted one's
// subtree in number order and cannot be typed into.

#include "core/Prompter.h"
#include "masterdata/Categories.h"

#include <QList>
#include <QStringList>

namespace masterdata {

class TfrmChooseType : public core::DialogForm {
public:
    QString dialogKind() const override { return QStringLiteral("ChooseType"); }
    QString caption() const override { return QStringLiteral("删除类别"); }

    // Filled by the caller.
    QString CategoryTable;
    int deletedTypeId = 0;

    // Filled by FormShow.
    QString Edit1;               // the name of the category being deleted
    QStringList items;           // ComboBox1
    QList<int> itemTypeIds;
    int itemIndex = -1;          // the chosen item

    // Reads the offer (excluded subtree, preselected parent or first item).
    void FormShow(db::Connection& c);
    // The heir: the chosen item's TypeID; 0 when the list is empty.
    int heirTypeId() const;
};

} // namespace masterdata
