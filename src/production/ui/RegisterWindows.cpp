/*
 * Ties window names to the code that builds the production windows, so that a window can be opened
 * from its name and a request alone. registerWindows fills the registry it is given; the child
 * factories defined here make a form on the data module, hand it the request's caption and wrap it
 * in a view. They differ in what else they take from the request: bills and receipts also take the
 * drill-down key, queries only the caption. The picker registrations are called between the window
 * entries, and the output windows come last through a helper of their own.
 */
#include "production/ui/RegisterWindows.h"

#include "core/ui/QtPrompter.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "framework/ui/DBGrid.h"
#include "framework/ui/DatasetModel.h"
#include "framework/ui/ListViews.h"
#include "framework/ui/PickerViews.h"
#include "framework/ui/WindowFactories.h"
#include "production/GetOrderToProduce.h"
#include "production/Make.h"
#include "production/MakeAllot.h"
#include "production/MakeQueries.h"
#include "production/MakeTrans.h"
#include "production/MakeWs.h"
#include "production/MakeWsQueries.h"
#include "production/ProductIn.h"
#include "production/ProductInPick.h"
#include "production/ProductInQueries.h"
#include "production/ProductStock.h"
#include "production/ui/ProductStockView.h"
#include "production/DataToHR.h"
#include "production/MPrice.h"
#include "production/Output.h"
#include "production/OutputCard.h"
#include "production/OutputPickers.h"
#include "production/OutputQueries.h"
#include "production/ui/DataToHRDialog.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

namespace production::ui {

namespace {

template <class Form>
void captioned(Form* form, const core::WindowRequest& request)
{
    // An empty request caption keeps the form's own title instead of blanking it.
    if (!request.caption.isEmpty())
        form->setCaption(request.caption);
}

// The line grid tells the bill which column its cursor is in and which rows
// the user marked, for the copy down the marked rows (Ctrl+G).
template <class Form>
void followLineGrid(framework::Base2View* view, Form* form)
{
    // The grid is looked up by object name among the view's children, so the view must already
    // have built it. A view without that grid, or with a table that has no selection model, is
    // left unwired.
    auto* grid = view->findChild<framework::DBGrid*>(QStringLiteral("DBGrid1"));
    if (!grid || !grid->view() || !grid->view()->selectionModel())
        return;
    QTableView* table = grid->view();
    // The view is the context object of both connections, so they end with it and the captured raw
    // pointers are not used after the view is gone.
    QObject::connect(table->selectionModel(), &QItemSelectionModel::currentChanged, view,
                     [grid, form](const QModelIndex& current) {
                         // Without a valid current cell the column name is emptied, so that no
                         // earlier column stays in force.
                         form->CurrentColumn = current.isValid() ? grid->model()->fieldName(current.column()) : QString();
                     });
    QObject::connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, view, [table, form] {
        const QModelIndexList rows = table->selectionModel()->selectedIndexes();
        // An empty selection returns early and leaves the last marks standing in the form.
        if (rows.isEmpty())
            return;
        // The marks become one closed range from the lowest to the highest selected row. Cells in
        // rows 4, 2 and 7 give first 2 and last 7, so the rows between count as marked even when
        // they are not selected.
        int first = rows.first().row(), last = first;
        for (const QModelIndex& i : rows) {
            first = qMin(first, i.row());
            last = qMax(last, i.row());
        }
        // Model rows count from 0 and the form's marks from 1: rows 2 to 7 are stored as 3 and 8.
        form->MarkFirst = first + 1;
        form->MarkLast = last + 1;
    });
}

// Returns a factory, not a window: the form class is fixed here, while a new form is made at each
// request. The form may refuse before it gets its caption and drill-down key, and the view is
// created last, on a form that is already set up.
template <class Form>
core::WindowRegistry::ChildFactory billWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        // The form is asked before a view exists. After a refusal nothing else holds it, so it is
        // deleted here and the caller gets null.
        if (!form->mayOpen()) {
            delete form;
            return nullptr;
        }
        captioned(form, request);
        form->OnlyListNO = request.drillDownKey;   // a line query's double-click: that bill alone
        auto* view = new framework::Base2View(form);
        followLineGrid(view, form);
        return view;
    };
}

// The output bill's header carries its mode's two pick actions as buttons
// beside the size type: each button triggers the toolbar's own action and
// follows its enabling, so what it runs and when stay one.
core::WindowRegistry::ChildFactory outputWindow()
{
    // The bill factory is made once and kept inside this one, so the output bill opens by the same
    // steps as the other bills and only the header buttons are added.
    return [make = billWindow<TfrmOutput>()](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* view = qobject_cast<framework::Base2View*>(make(dm, request));
        if (!view)
            return nullptr;
        // The cast holds because the captured factory builds a TfrmOutput and no other form.
        const QStringList picks = static_cast<const TfrmOutput&>(view->form()).headerPicks();
        auto* grid = qobject_cast<QGridLayout*>(view->headerPanel()->layout());
        // A mode without picks, or a header that is not laid out as a grid, gets the bill view as
        // it is.
        if (picks.isEmpty() || !grid)
            return view;
        auto* holder = new QWidget(view->headerPanel());
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        for (const QString& name : picks) {
            QAction* action = view->toolAction(name);
            // A pick the toolbar does not carry gets no button, rather than one that does nothing.
            if (!action)
                continue;
            // The full caption ("选取指令..."): a button showing the action
            // itself would drop the dots.
            auto* button = new QToolButton(holder);
            button->setObjectName(name + QStringLiteral("Button"));
            button->setText(action->text());
            button->setToolTip(action->toolTip());
            auto follow = [button, action] { button->setEnabled(action->isEnabled()); };
            // Called once by hand, because the changed signal reports later changes and not the
            // state the action starts in.
            follow();
            QObject::connect(action, &QAction::changed, button, follow);
            QObject::connect(button, &QToolButton::clicked, action, &QAction::trigger);
            row->addWidget(button);
        }
        row->addStretch();
        // Row 1, column 4, one row high and two columns wide; the stretch before it keeps the
        // buttons packed at the start of that space.
        grid->addWidget(holder, 1, 4, 1, 2);
        return view;
    };
}

// A receipt: a line query's double-click opens it on that receipt alone.
template <class Form>
core::WindowRegistry::ChildFactory receiptWindow()
{
    // Unlike a bill, a receipt is not asked whether it may open, and its line grid is not
    // followed.
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        captioned(form, request);
        form->OnlyListNO = request.drillDownKey;
        return new framework::Base2View(form);
    };
}

// For forms shown in the query view. The drill-down key is not read, so a query opens the same way
// whatever key the request brings.
template <class Form>
core::WindowRegistry::ChildFactory queryWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        captioned(form, request);
        return new framework::FBase1View(form);
    };
}

// The adjustment's first tab holds the increase lines.
core::WindowRegistry::ChildFactory allotWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new TfrmMakeAllot(dm);
        captioned(form, request);
        form->OnlyListNO = request.drillDownKey;
        auto* view = new framework::Base2View(form);
        if (view->pages())
            view->pages()->setTabText(0, QStringLiteral("库存调增＋"));
        return view;
    };
}

// A receipt tracker: without its summary page the tabs are not shown.
template <class Form>
core::WindowRegistry::ChildFactory trackerWindow()
{
    return [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new Form(dm);
        captioned(form, request);
        auto* view = new framework::FBase1View(form);
        // Only the tab bar is hidden; the page widget stays and goes on showing its current page.
        if (view->pages() && !form->tabsVisible())
            view->pages()->tabBar()->hide();
        return view;
    };
}

// The view function for lookups that are asked for by name. It returns true only for an accepted
// dialog; the form belongs to the caller and outlives the view made here.
bool runLookup(core::DialogForm& form, QWidget* parent)
{
    auto* lookup = dynamic_cast<framework::LookupDialog*>(&form);
    // A form of another kind is answered like a cancelled dialog, without showing anything.
    if (!lookup)
        return false;
    framework::LookupDialogView view(*lookup, parent);
    return view.exec() == QDialog::Accepted;
}

void registerOutputWindows(core::WindowRegistry& registry)
{
    RegisterOutputPickers();
    registry.registerChild(QStringLiteral("TfrmOutput"), outputWindow());
    // Written out instead of using billWindow: the refusal and the drill-down key are handled
    // alike, but the line grid is not wired to the form.
    registry.registerChild(QStringLiteral("TfrmOutput_LaL"), [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new TfrmOutput_LaL(dm);
        if (!form->mayOpen()) {
            delete form;
            return nullptr;
        }
        captioned(form, request);
        form->OnlyListNO = request.drillDownKey;
        return new framework::Base2View(form);
    });
    registry.registerChild(QStringLiteral("TfrmMPrice"), framework::listWindow<TfrmMPrice>());
    registry.registerChild(QStringLiteral("TfrmMPrice_LaL"), framework::sideListWindow<TfrmMPrice_LaL>());
    registry.registerChild(QStringLiteral("TfrmOutputItem"), queryWindow<TfrmOutputItem>());
    registry.registerChild(QStringLiteral("TfrmOutputGather"), queryWindow<TfrmOutputGather>());
    // Modal, a new instance at each click.
    registry.registerDialog(QStringLiteral("TfrmDataToHR"), [](core::TDM& dm, QWidget* parent, const core::WindowRequest&) {
        // Form and dialog live on the stack while exec runs. The form is declared first and so
        // destroyed last, after the dialog that was built on it.
        TfrmDataToHR form(dm);
        DataToHRDialog dialog(form, parent);
        dialog.exec();
    });
    // Both names share one view function, which goes by the form it is handed and not by the name.
    core::QtPrompter::registerDialogView(QStringLiteral("GetMPrice"), runLookup);
    core::QtPrompter::registerDialogView(QStringLiteral("GetMakeItem"), runLookup);
}

} // namespace

// Each name is a plain string beside a template argument, and the compiler does not check that the
// two belong together, so a renamed or added window needs both changed with care.
void registerWindows(core::WindowRegistry& registry)
{
    RegisterPickers();
    registry.registerChild(QStringLiteral("TfrmMake"), billWindow<TfrmMake>());
    registry.registerChild(QStringLiteral("TfrmMakePlan"), billWindow<TfrmMakePlan>());
    registry.registerChild(QStringLiteral("TfrmOrderDeductStock"), billWindow<TfrmOrderDeductStock>());
    registry.registerChild(QStringLiteral("TfrmMakeWG"), billWindow<TfrmMakeWG>());
    registry.registerChild(QStringLiteral("TfrmMakeItem"), queryWindow<TfrmMakeItem>());
    registry.registerChild(QStringLiteral("TfrmMakePlanItem"), queryWindow<TfrmMakePlanItem>());
    registry.registerChild(QStringLiteral("TfrmMakeTrack"), queryWindow<TfrmMakeTrack>());
    registry.registerChild(QStringLiteral("TfrmMakePlanTrack"), queryWindow<TfrmMakePlanTrack>());
    registry.registerChild(QStringLiteral("TfrmProductCost"), queryWindow<TfrmProductCost>());
    RegisterWorkshopPickers();
    registry.registerChild(QStringLiteral("TfrmMakeWs"), billWindow<TfrmMakeWs>());
    registry.registerChild(QStringLiteral("TfrmMakeWsIn"), billWindow<TfrmMakeWsIn>());
    registry.registerChild(QStringLiteral("TfrmMakeWsItem"), queryWindow<TfrmMakeWsItem>());
    registry.registerChild(QStringLiteral("TfrmMakeWsInItem"), queryWindow<TfrmMakeWsInItem>());
    registry.registerChild(QStringLiteral("TfrmMakeWsTrack"), queryWindow<TfrmMakeWsTrack>());
    registry.registerChild(QStringLiteral("TfrmMakeWsYS"), queryWindow<TfrmMakeWsYS>());
    registry.registerChild(QStringLiteral("TfrmMakeTransPlan"), billWindow<TfrmMakeTransPlan>());
    registry.registerChild(QStringLiteral("TfrmMakeTransKC"), queryWindow<TfrmMakeTransKC>());
    RegisterMakeAllotPickers();
    registry.registerChild(QStringLiteral("TfrmMakeAllot"), allotWindow());
    registry.registerChild(QStringLiteral("TfrmMakeStock"), queryWindow<TfrmMakeStock>());
    RegisterReceiptPickers();
    registry.registerChild(QStringLiteral("TfrmProductIn"), receiptWindow<TfrmProductIn>());
    registry.registerChild(QStringLiteral("TfrmProductInWG"), receiptWindow<TfrmProductInWG>());
    registry.registerChild(QStringLiteral("TfrmProductInItem"), queryWindow<TfrmProductInItem>());
    registry.registerChild(QStringLiteral("TfrmProductInItemWG"), queryWindow<TfrmProductInItemWG>());
    registry.registerChild(QStringLiteral("TfrmProductInGatherWG"), queryWindow<TfrmProductInGatherWG>());
    registry.registerChild(QStringLiteral("TfrmProductInTrack"), trackerWindow<TfrmProductInTrack>());
    registry.registerChild(QStringLiteral("TfrmProductInTrackWG"), trackerWindow<TfrmProductInTrackWG>());
    registry.registerChild(QStringLiteral("TfrmProductStock"), queryWindow<TfrmProductStock>());
    // Written out because this form has a view class of its own, which none of the templates
    // creates.
    registry.registerChild(QStringLiteral("TfrmProductStockMX"), [](core::TDM& dm, const core::WindowRequest& request) -> QWidget* {
        auto* form = new TfrmProductStockMX(dm);
        captioned(form, request);
        return new ui::ProductStockMXView(form);
    });
    registerOutputWindows(registry);
}

} // namespace production::ui
