/*
 * Turns the text of a filter box into whole numbers ready for an SQL IN list, or refuses the box
 * with a message that names it.
 */
#include "finance/NumberFilter.h"

#include "core/Routines.h"
#include "sales/SalesCommon.h"

namespace finance {

bool ParseNumberList(const QString& typed, QString& list)
{
    const QString tidied = core::TidyCommaList(typed.trimmed());
    const QString numbers = sales::IntegerList(tidied);
    // IntegerList passes over what is not a number: a list that lost a part is refused.
    if (tidied.split(QLatin1Char(','), Qt::SkipEmptyParts).size() != numbers.split(QLatin1Char(','), Qt::SkipEmptyParts).size())
        return false;
    // 3,x,7 has three parts but leaves two numbers, so it was refused above. An empty box has none
    // on either side and succeeds with an empty list.
    list = numbers;
    return true;
}

bool NumberListFilter(framework::ToolForm& form, const char* box, QString& list)
{
    if (ParseNumberList(form.filterText(QLatin1String(box)), list)) {
        framework::setFilterValue(form.filters, QLatin1String(box), list);
        return true;
    }
    QString label = QLatin1String(box);
    if (const framework::FilterControl* f = framework::findFilter(form.filters, QLatin1String(box)))
        label = f->caption;
    label.remove(QStringLiteral("：")).remove(QLatin1Char(':'));
    form.dm().prompt().warn(QStringLiteral("请在“%1”中输入数字。").arg(label));
    return false;
}

} // namespace finance
