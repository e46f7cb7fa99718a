#pragma once
// A small factory for the main-window tests: the sales and production
// fixture's customers, products, orders and a production order, plus two
// material depots and a finished-product depot, three workshops in sections
// 裁断 -> 针车 -> 成型, a supplier with two materials, one material receipt
// per material depot and one workshop plan per workshop; and two users
// beside the system user: a clerk without audit rights who works only in the
// first material depot and the 针车 workshop, and a manager with every right
// of the same windows.

#include "core/InitialData.h"
#include "fixtures/ProductionDb.h"

#include <QMainWindow>

class QAction;
class QMdiSubWindow;

namespace core {
class TfrmMain;
}

namespace qtwalk {

inline const QString Clerk = QStringLiteral("clerk");
inline const QString Manager = QStringLiteral("manager");
// The modules both users' roles grant: material receipt, workshop plan and
// completion, sales order, material stock, section remainder.
inline const QList<int> SiteModules = { 1001, 806, 807, 701, 341, 824 };

class SiteTest : public testsupport::ProductionTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Logs userId in as the login dialog leaves the data module.
    void logIn(const QString& userId);
    // The main window, shown and through its show steps.
    core::TfrmMain& mainWindow();

    std::unique_ptr<core::TfrmMain> main;
};

// The item of the main window's menu bar found by its captions as drawn
// (menu "销售管理(&S)", item "销售订单管理"); nullptr when there is none.
QAction* menuItem(QMainWindow& w, const QString& menu, const QString& item);
// Triggers the item as a click does; the MDI child it leaves active.
QMdiSubWindow* openFromMenu(core::TfrmMain& w, QAction* item);

} // namespace qtwalk
