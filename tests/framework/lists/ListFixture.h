#pragma once
// A data module on the whole schema with a logged-in user whose rights for
// one module are set by a test, and the operation log read back.

#include "fixtures/ModuleDb.h"
#include "fixtures/ScriptedPrompter.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace listtest {

constexpr int kModule = 901;

class ListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.dm.prompter = &prompter;
        core::TDM::setInstance(&db.dm);
    }
    void TearDown() override { core::TDM::setInstance(nullptr); }

    // The user's rights string for kModule (one role).
    void grant(const QString& rights)
    {
        db.conn().exec(QStringLiteral("DELETE FROM RolePopedomSet WHERE RoleID = 77"));
        db.conn().exec(QStringLiteral("DELETE FROM Popedom WHERE RoleID = 77"));
        db.conn().exec(QStringLiteral("INSERT INTO RolePopedomSet (RoleID, ModuleNO, MainID, IsBrowse, Popedom) "
                                      "VALUES (77, :m, 1, 1, :p)"),
                       { { QStringLiteral("m"), kModule }, { QStringLiteral("p"), rights } });
        db.conn().exec(QStringLiteral("INSERT INTO Popedom (UserId, RoleID, IsHave) VALUES (:u, 77, 1)"),
                       { { QStringLiteral("u"), db.dm.CurrentUserId } });
    }
    QStringList logRows()
    {
        QStringList out;
        for (const QVariantMap& r : db.conn().rows(QStringLiteral("SELECT Operation FROM OperationLog ORDER BY ID")))
            out << r.first().toString();
        return out;
    }

    testsupport::ScriptedPrompter prompter;
    testsupport::ModuleDb db;
};

} // namespace listtest
