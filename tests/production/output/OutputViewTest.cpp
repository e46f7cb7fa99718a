// The output bill opened from the window registry, offscreen: the header's two
// pick buttons carry the toolbar's pick actions of the bill's mode, follow
// their enabling, and pick as the toolbar does.

#include "OutputFixture.h"
#include "core/ui/WindowRegistry.h"
#include "framework/ui/Base2View.h"
#include "production/OutputPickers.h"
#include "production/ui/RegisterWindows.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>

namespace {

using production::TfrmGetOrder3;
using production::TfrmOutput;
using production::TfrmOutputPicker;

// Unlike the other output tests, these drive the real window through its actions and buttons; the
// form is reached through the view and the fixture's own form member stays empty.
class OutputView : public outputtest::OutputTest {
public:
    // Returns null when the registry creates nothing or something other than a Base2View, so
    // callers check before use. The caller owns the view.
    std::unique_ptr<framework::Base2View> openView()
    {
        // Runs on each call, several times within one test, so registering the same windows again
        // has to be harmless.
        production::ui::registerWindows(core::WindowRegistry::instance());
        core::WindowRequest r;
        r.className = QStringLiteral("TfrmOutput");
        std::unique_ptr<framework::Base2View> view(
            qobject_cast<framework::Base2View*>(core::WindowRegistry::instance().createChild(dm(), r)));
        if (view) {
            view->resize(1200, 700);
            view->show();
            // Lets the pending show and layout events run before a test looks at the buttons.
            QApplication::processEvents();
        }
        return view;
    }

    // Finds a button by its action's name followed by Button and skips those that are absent.
    // Captions come in the order of this name list, so the result says which buttons exist, not
    // how they are placed.
    static QStringList headerButtons(const framework::Base2View& view)
    {
        QStringList captions;
        for (const char* pick : { "bbGet", "bbGetSale", "bbGetMX", "bbGetHZ" })
            if (auto* b = view.headerPanel()->findChild<QToolButton*>(QLatin1String(pick) + QStringLiteral("Button")))
                captions << b->text();
        return captions;
    }
};

TEST_F(OutputView, HeaderButtonsAreTheModesPickActions)
{
    struct Case {
        const char* mode;
        bool orders, oneWorker;
        QStringList captions;
    };
    // The four cases cover each combination of the two settings. The one-worker setting wins: it
    // removes the buttons whether the bill goes by production lines or by order lines.
    const Case cases[] = {
        { "production lines", false, false, { QStringLiteral("选取指令..."), QStringLiteral("选取发货单...") } },
        { "order lines", true, false, { QStringLiteral("选取订单明细..."), QStringLiteral("选取订单汇总...") } },
        { "one worker", false, true, {} },
        { "one worker, order lines", true, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Set before openView because the header is built for the mode in force when the window is
        // created; each case therefore opens a window of its own.
        dm().sys.isUseOrderForOutput = c.orders;
        dm().sys.isUseOM_EName = c.oneWorker;
        auto view = openView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(headerButtons(*view), c.captions);
        // The cast holds because openView asks the registry for TfrmOutput by name.
        auto& form = static_cast<TfrmOutput&>(view->form());
        // The buttons are off while browsing and on while the bill is edited,
        // as their toolbar actions; a one-worker bill keeps the actions.
        const QString first = c.orders ? QStringLiteral("bbGetMX") : QStringLiteral("bbGet");
        // Null in the one-worker cases, where only the toolbar action is checked from here on.
        auto* button = view->headerPanel()->findChild<QToolButton*>(first + QStringLiteral("Button"));
        EXPECT_EQ(button != nullptr, !c.oneWorker);
        EXPECT_FALSE(view->toolAction(first)->isEnabled());
        view->toolAction(QStringLiteral("bbAddList"))->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(form.editing());
        EXPECT_TRUE(view->toolAction(first)->isEnabled());
        if (button) {
            EXPECT_TRUE(button->isEnabled());
        }
        // Cancelling ends the edit, and the button has to go off again with its action.
        view->toolAction(QStringLiteral("bbCancel"))->trigger();
        QApplication::processEvents();
        if (button) {
            EXPECT_FALSE(button->isEnabled());
        }
        view->close();
    }
}

TEST_F(OutputView, HeaderButtonPicksProductionLines)
{
    insertMake(QStringLiteral("M1"), QStringLiteral("S240305-01"), QStringLiteral("A"), { { L1, 45, {} } });
    // The picker is filtered by press below, so the line needs this value to be found.
    conn().exec(QStringLiteral("UPDATE Make_Master SET MakeType = '大压机'"));
    auto view = openView();
    ASSERT_NE(view, nullptr);
    view->toolAction(QStringLiteral("bbAddList"))->trigger();
    QApplication::processEvents();
    // Queued before the click, since the picker opens and is answered while click() is still
    // running. The cast to a reference throws if another dialog appears.
    prompter.expectDialog(QStringLiteral("GetBase1"), [](core::DialogForm& dlg) {
        auto& p = dynamic_cast<TfrmGetOrder3&>(dlg);
        p.setFilterText(QLatin1String(TfrmOutputPicker::PressFilter), QStringLiteral("大压机"));
        // Reports the press as edited, as typing would. The process is set afterwards, so whatever
        // that edit does to the other filters comes first.
        p.filterEdited(QLatin1String(TfrmOutputPicker::PressFilter));
        p.setFilterText(QLatin1String(TfrmOutputPicker::ProcessFilter), QStringLiteral("出片"));
        p.find();
        // The double click ticks the current row, and returning true accepts the picker.
        p.DBGridEh1DblClick();
        return true;
    });
    view->headerPanel()->findChild<QToolButton*>(QStringLiteral("bbGetButton"))->click();
    QApplication::processEvents();
    const db::Dataset& lines = view->form().AdoItem;
    // One ticked row gives one bill line, with the process chosen in the picker and the production
    // line's 45 pairs.
    ASSERT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.asString(QStringLiteral("ProcessName")), QStringLiteral("出片"));
    EXPECT_EQ(lines.asFloat(QStringLiteral("Qty")), 45);
    // Ends the edit first, so the window closes without an unsaved bill.
    view->toolAction(QStringLiteral("bbCancel"))->trigger();
    view->close();
}

} // namespace
