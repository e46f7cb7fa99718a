/*
 * Helpers that production bills and pickers call while setting up a dataset, taking a picked row
 * or preparing a save. They keep no state of their own: results go into the dataset, bill, footer
 * list or data module passed in. The money and footer helpers build on each other, so a change to
 * the general one reaches the special one.
 */
#include "production/BillSetup.h"

#include "core/Captions.h"
#include "core/InputMethod.h"
#include "db/Dialect.h"
#include "db/NullMath.h"
#include "framework/Base2.h"
#include "framework/FindProviders.h"
#include "framework/ToolForm.h"

#include <algorithm>

namespace production {

QString SameText(const QString& expr, const QVariant& v)
{
    return QStringLiteral(" AND COALESCE(%1, '') = %2").arg(expr, db::quoted(v.toString()));
}

void AddMoneyField(db::Dataset& lines, const QString& caption, const std::function<QVariant(const db::Dataset&)>& money)
{
    db::FieldDef f;
    f.name = QStringLiteral("Money");
    f.type = db::FieldType::Float;
    f.kind = db::FieldKind::Calculated;
    f.displayLabel = caption;
    f.inUpdate = false;
    lines.addField(f);
    // The handler captures money by value, so it stays usable after the caller's own function
    // object is gone.
    lines.onCalcFields = [money](db::Dataset& ds) { ds.setValue(QStringLiteral("Money"), money(ds), true); };
}

void AddPriceMoneyField(db::Dataset& lines)
{
    AddMoneyField(lines, QStringLiteral("金额"), [](const db::Dataset& ds) {
        const QVariant q = ds.value(kQty);
        const QVariant p = ds.value(QStringLiteral("Price"));
        return db::TimesOrNull(q, p);
    });
}

void SetProductLookupOnly(core::TDM& d)
{
    // Clearing comes before the early return, so names from an earlier call don't stay when the
    // setting is off.
    core::ClearLookupOnlyFields(d);
    if (!d.sys.isMustUseProduct)
        return;
    int n = 0;
    d.form.LookupOnlyField[n++] = QStringLiteral("Type");
    d.form.LookupOnlyField[n++] = QStringLiteral("Unit");
    // A field not in use still takes its slot, as an empty name, so CaiJiao sits at index 4
    // whether or not Spec and Materials are used.
    d.form.LookupOnlyField[n++] = d.sys.isUsePSpec ? QStringLiteral("Spec") : QString();
    d.form.LookupOnlyField[n++] = d.sys.isUsePMaterials ? QStringLiteral("Materials") : QString();
    d.form.LookupOnlyField[n++] = d.sys.isUsePColor ? QStringLiteral("CaiJiao") : QString();
}

void HideInternalColumns(db::Dataset& ds, std::initializer_list<const char*> names)
{
    for (const char* internal : names)
        if (ds.hasField(QLatin1String(internal))) {
            sales::Label(ds, QLatin1String(internal), {}, false);
            ds.field(QLatin1String(internal)).tag = 1;
        }
}

void ChooseSupplier(framework::TfrmBase2& bill, bool& quiet)
{
    core::TDM& d = bill.dm();
    framework::TfrmFindProviders finder(d);
    finder.openOwnQuery();
    if (d.prompt().runDialog(finder) && finder.DataSource1 && !finder.DataSource1->isEmpty()) {
        const db::Dataset& r = *finder.DataSource1;
        quiet = true;
        // Resets quiet on every way out of the block, exceptions included; it becomes false, not
        // the value it had before.
        framework::ScopeExit back([&quiet] { quiet = false; });
        if (bill.AdoMaster.state() == db::DatasetState::Browse)
            bill.AdoMaster.edit();
        bill.AdoMaster.setValue(QStringLiteral("ProviderNO"), r.value(QStringLiteral("ProviderNO")));
        bill.AdoMaster.setValue(QStringLiteral("ProviderName"), r.value(QStringLiteral("ProviderName")));
    }
    core::ActivateIme(d, d.ImeName);
}

bool TickedPicks(framework::TfrmBase2& bill, db::Dataset& picked)
{
    // The filter stays on after the return, so the caller walks only the ticked rows.
    picked.setFilter(QStringLiteral("IsGet= 1"));
    picked.setFiltered(true);
    if (!bill.AdoMaster.active()) {
        bill.dm().prompt().message(kNetLost, QStringLiteral("网络断开"), core::Icon::Warning, core::Ok, core::Ok);
        return false;
    }
    return !picked.isEmpty();
}

bool PostAndCheckLines(db::Dataset& lines, const std::function<bool()>& check)
{
    if (sales::IsEditingState(lines))
        lines.post();
    // Taken after the post and before check, which may move the cursor. When check refuses, the
    // cursor stays where check left it.
    const db::Bookmark current = lines.bookmark();
    if (!check())
        return false;
    if (current >= 0 && lines.bookmarkValid(current))
        lines.gotoBookmark(current);
    return true;
}

void KeepUserSums(const db::Dataset& rows, QList<framework::ColumnFooter>& footers)
{
    // This also drops sums the caller added for untagged columns, so add those after this call.
    footers.erase(std::remove_if(footers.begin(), footers.end(),
                                 [&](const framework::ColumnFooter& f) { return !rows.hasField(f.field) || rows.field(f.field).tag != 8; }),
                  footers.end());
    footers << framework::ColumnFooter{ kProductNO, framework::FooterKind::Static, QStringLiteral("合计") };
}

void FinishPickerColumns(db::Dataset& rows, QList<framework::ColumnFooter>& footers)
{
    for (int i = 0; i < rows.fieldCount(); ++i)
        if (rows.fieldAt(i).name != QLatin1String("IsGet"))
            rows.fieldAt(i).readOnly = true;
    KeepUserSums(rows, footers);
    footers << framework::ColumnFooter{ QStringLiteral("Type"), framework::FooterKind::Count, {} };
}

} // namespace production
