// Every picker a bill opens, as its dialog shows it after 查询 over a site
// with orders: no column is titled with its field name (P_ID, ListNO,
// CustomerNO ...) and no text is left in English.

#include "fixtures/SalesDb.h"
#include "fixtures/ScreenTexts.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/PickerViews.h"
#include "materials/GoodsINTW.h"
#include "materials/GoodsReIN.h"
#include "materials/MaterielRequirement.h"
#include "materials/PlanningClose.h"
#include "materials/PurchasePicker.h"
#include "materials/QuotaPicker.h"
#include "materials/StockPickers.h"
#include "materials/StockPlanning.h"
#include "production/GetOrderToProduce.h"
#include "production/MakeAllot.h"
#include "production/MakeWs.h"
#include "production/OutputPickers.h"
#include "production/ProductInPick.h"
#include "sales/GetOrder.h"

#include <QApplication>
#include <functional>
#include <memory>

namespace {

using Make = std::function<std::unique_ptr<framework::LookupDialog>(core::TDM&)>;

// Gives every dialog class the same factory signature, so classes with different types fit in one
// table. T must derive from LookupDialog and be constructible from the data module alone, because
// the unique_ptr to T is converted to one of the base.
template <class T>
Make picker()
{
    return [](core::TDM& dm) { return std::make_unique<T>(dm); };
}

// One row of the table: the label shown when a check fails, and the factory that builds a new
// dialog on each call.
struct Picker {
    const char* name;
    Make make;
};

class PickerTitles : public testsupport::SalesTest {};

TEST_F(PickerTitles, EveryPickerTitlesItsColumnsInChinese)
{
    // Stored before any picker searches, so the order-based ones have a row to list. The line's 5
    // agrees with its sizes, 2 + 3.
    insertOrder(QStringLiteral("L1"), QStringLiteral("D240305-001"), 1,
                { { "A100", 5, 25, { { QStringLiteral("Size38"), 2 }, { QStringLiteral("Size40"), 3 } } } });
    // A new picker gets a row here. The last two rows spell out their lambdas because that
    // constructor takes a second argument, which picker() can't pass; both values of the flag are
    // covered.
    const Picker pickers[] = {
        { "TfrmGetOrder", picker<sales::TfrmGetOrder>() },
        { "TfrmGetOrder_A", picker<sales::TfrmGetOrder_A>() },
        { "TfrmGetOrder4", picker<sales::TfrmGetOrder4>() },
        { "TfrmGetOrder4_A", picker<sales::TfrmGetOrder4_A>() },
        { "TfrmGetOrder11", picker<sales::TfrmGetOrder11>() },
        { "TfrmGetOrder12", picker<sales::TfrmGetOrder12>() },
        { "TfrmGetOrder1", picker<production::TfrmGetOrder1>() },
        { "TfrmGetOrder8", picker<production::TfrmGetOrder8>() },
        { "TfrmGetOrder1A", picker<production::TfrmGetOrder1A>() },
        { "TfrmGetOrder8A", picker<production::TfrmGetOrder8A>() },
        { "TfrmGetOrder13", picker<production::TfrmGetOrder13>() },
        { "TfrmGetOrder14", picker<production::TfrmGetOrder14>() },
        { "TfrmGetOrder15", picker<production::TfrmGetOrder15>() },
        { "TfrmGetOrder5", picker<production::TfrmGetOrder5>() },
        { "TfrmGetOrder2", picker<production::TfrmGetOrder2>() },
        { "TfrmGetOrder3", picker<production::TfrmGetOrder3>() },
        { "TfrmGetOrder9", picker<production::TfrmGetOrder9>() },
        { "TfrmGetOrder10", picker<production::TfrmGetOrder10>() },
        { "TfrmGetData8", picker<production::TfrmGetData8>() },
        { "TfrmGetData12", picker<production::TfrmGetData12>() },
        { "TfrmGetData11", picker<production::TfrmGetData11>() },
        { "TfrmGetData1", picker<production::TfrmGetData1>() },
        { "TfrmGetData3", picker<materials::TfrmGetData3>() },
        { "TfrmGetData5", picker<materials::TfrmGetData5>() },
        { "TfrmGetData6", picker<materials::TfrmGetData6>() },
        { "TfrmGetData7", picker<materials::TfrmGetData7>() },
        { "TfrmGetData9", picker<materials::TfrmGetData9>() },
        { "TfrmGetDataGIn", picker<materials::TfrmGetDataGIn>() },
        { "TfrmGetDataGInID", picker<materials::TfrmGetDataGInID>() },
        { "TfrmGetDataStockPD", picker<materials::TfrmGetDataStockPD>() },
        { "TfrmGetRequirementLines", [](core::TDM& dm) { return std::make_unique<materials::TfrmGetRequirementLines>(dm, false); } },
        { "TfrmGetRequirementLines (issue plan)",
          [](core::TDM& dm) { return std::make_unique<materials::TfrmGetRequirementLines>(dm, true); } },
    };
    for (const Picker& p : pickers) {
        // Adds the picker's name to a failure in this round of the loop.
        SCOPED_TRACE(p.name);
        // Declared before the view, which works on a reference to it, so the view is destroyed
        // first.
        std::unique_ptr<framework::LookupDialog> form = p.make(dm());
        framework::LookupDialogView view(*form);
        view.resize(1000, 600);
        view.show();
        QApplication::processEvents();
        view.find();
        // Lets work queued by the search finish before the texts are read.
        QApplication::processEvents();
        // Comparing the joined titles with an empty string prints the offending ones. EXPECT
        // rather than ASSERT lets the loop go on to the remaining pickers.
        EXPECT_EQ(testsupport::rawTitles(view).join(QLatin1Char(',')).toStdString(), "")
            << "columns titled by their field names in " << view.windowTitle().toStdString();
        EXPECT_EQ(testsupport::englishTexts(view).join(QLatin1Char('|')).toStdString(), "");
        view.reject();
    }
    // Opening and searching must raise no message in any picker. The check comes after the loop,
    // so a failure prints the message texts but not the picker they came from.
    EXPECT_EQ(prompter.messages().size(), 0) << prompter.messageTexts().join(QLatin1Char('|')).toStdString();
}

} // namespace
