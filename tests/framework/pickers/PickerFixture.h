/*
 * Puts the fixture's own data module in place as the shared core::TDM instance before each test,
 * so code that asks for the instance reaches the test's database. The module's questions go to the
 * scripted prompter.
 */
#pragma once
// A data module on the whole schema with a scripted prompter, and the
// master rows the pickers read.

#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"

#include <gtest/gtest.h>

namespace pickertest {

class PickerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.dm.prompter = &prompter;
        core::TDM::setInstance(&db.dm);
    }
    // Runs before the members are destroyed, so the shared pointer is cleared while the module
    // still exists.
    void TearDown() override { core::TDM::setInstance(nullptr); }

    void addCustomer(int no, const QString& name, const QString& recoll, int state = 0, const QString& area = {})
    {
        db.conn().exec(QStringLiteral("INSERT INTO Customers (CustomerNO, Customer, Recoll, State, Area, Linkman, Phone1) "
                                      "VALUES (:n, :c, :r, :s, :a, :l, :p)"),
                       { { QStringLiteral("n"), no }, { QStringLiteral("c"), name }, { QStringLiteral("r"), recoll },
                         { QStringLiteral("s"), state }, { QStringLiteral("a"), area },
                         { QStringLiteral("l"), QStringLiteral("联系人%1").arg(no) },
                         { QStringLiteral("p"), QStringLiteral("555-%1").arg(no) } });
    }

    // Declared before db and so destroyed after it: the module keeps this address.
    testsupport::ScriptedPrompter prompter;
    testsupport::ModuleDb db;
};

} // namespace pickertest
