#include "framework/LinesAsRead.h"

#include "core/Sizes.h"
#include "framework/Base2.h"

#include <QSet>
#include <vector>

namespace framework {

void RequireLinesAsRead(const TfrmBase2& bill, db::Dataset& lines, const QString& table, const QStringList& basis)
{
    if (bill.inserting() || !bill.AdoMaster.active() || bill.AdoMaster.isEmpty())
        return;
    QSet<QString> counted;
    for (const QString& name : basis)
        counted.insert(name.toLower());
    for (const auto& s : core::SizeList(bill.dm()))
        counted.insert(s.first.toLower());
    // The comparison holds every column the lines write; for its length it
    // is given only the basis (and the keys, which it always compares).
    std::vector<int> narrowed;
    for (int i = 0; i < lines.fieldCount(); ++i) {
        db::FieldDef& f = lines.fieldAt(i);
        if (f.inUpdate && !counted.contains(f.name.toLower())) {
            f.inUpdate = false;
            narrowed.push_back(i);
        }
    }
    ScopeExit restore([&] {
        for (int i : narrowed)
            lines.fieldAt(i).inUpdate = true;
    });
    lines.requireRowsAsRead(table, QStringLiteral("ListNO"), bill.AdoMaster.asString(QStringLiteral("ListNO")));
}

} // namespace framework
