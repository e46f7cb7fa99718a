// Export and import of every report definition.

#include "ReportFixture.h"
#include "core/OBRARCompress.h"
#include "db/IniFile.h"
#include "framework/printing/reports/ReportEdit.h"
#include "framework/printing/reports/ReportExchange.h"

#include <QDir>
#include <QFile>

using printing::TfrmReportEdit;
using reporttest::Control;
using reporttest::ReportFixture;

namespace {
// Adds to the report fixture what the archive tests share: a check for the archiver, a snapshot of
// the stored definitions and paths in the test's own directory.
class Exchange : public ReportFixture {
protected:
    void SetUp() override
    {
        // The base class must run first, as it connects the prompter and the data module. A skip
        // raised in SetUp keeps the test body from running, while TearDown still clears the
        // instance.
        ReportFixture::SetUp();
        if (core::TOBRARCompress::ArchiverProgram().isEmpty())
            GTEST_SKIP() << "the archiver 7zz is not installed";
    }
    QStringList definitions()
    {
        // Flattens both tables into one list of texts that can be compared before and after an
        // import. ORDER BY fixes the row order, and QVariantMap iterates by key, so the column
        // order is fixed too. A change in a column that is not selected here, such as CS or KJTop,
        // does not show.
        QStringList out;
        for (const QVariantMap& r : conn().rows(QStringLiteral("SELECT ID, Name, FatherId, frontSQL FROM ReportInfo ORDER BY ID")))
            for (const QVariant& v : r)
                out << v.toString();
        for (const QVariantMap& r : conn().rows(QStringLiteral(
                 "SELECT GroupID, KJName, Number, DefaultValue, KJLeft FROM ReportConfig ORDER BY GroupID, KJName")))
            for (const QVariant& v : r)
                out << v.toString();
        return out;
    }
    QString file(const QString& name) { return db.tdb.dir() + QLatin1Char('/') + name; }
};
} // namespace

TEST_F(Exchange, ARoundTripKeepsIdsNumbersAndDefaults)
{
    // The ids 3 and 7 leave gaps, so an import that numbered the rows afresh would change the
    // snapshot. The quote in the name and the default value of 187 characters must survive as
    // well.
    node(3, QStringLiteral("G"), 0);
    node(7, QStringLiteral("O'Neil 报表"), 3, QStringLiteral("SELECT * FROM RptSale"));
    control({ 7, 3, QStringLiteral("Combo007"), QStringLiteral("a.C"), QRect(1, 2, 3, 4), 0, {},
              QStringLiteral("SELECT ") + QString(180, QLatin1Char('x')), 7 });
    const QStringList before = definitions();
    TfrmReportEdit f(db.dm);
    f.FormCreate();
    // The name has no extension, and the export adds .qdx. The second export gives .QDX in
    // capitals, which already counts as the extension, so nothing is appended.
    prompter.expectFile(file(QStringLiteral("all")));
    f.runTool(QStringLiteral("dxBarLargeButton4"));
    ASSERT_TRUE(QFile::exists(file(QStringLiteral("all.qdx"))));
    prompter.expectFile(file(QStringLiteral("COPY.QDX")));
    f.runTool(QStringLiteral("dxBarLargeButton4"));
    ASSERT_TRUE(QFile::exists(file(QStringLiteral("COPY.QDX"))));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("COPY.QDX.qdx"))));

    // The stored state now differs in three ways: the control is gone, both names are changed and
    // node 9 is new. The import has to undo them all, which means replacing the rows and not
    // merging them.
    conn().exec(QStringLiteral("DELETE FROM ReportConfig"));
    conn().exec(QStringLiteral("UPDATE ReportInfo SET Name = 'changed'"));
    node(9, QStringLiteral("extra"), 0);
    prompter.expectFile(file(QStringLiteral("all.qdx")))
        .expectMessage(QStringLiteral("覆盖"), core::Yes)
        .expectMessage(QStringLiteral("导入成功"));
    f.runTool(QStringLiteral("dxBarLargeButton5"));
    EXPECT_EQ(definitions(), before);
    // The open form has reloaded its tree too: nodes 3 and 7 are there, 9 is not.
    EXPECT_EQ(f.Nodes.size(), 2);
}

TEST_F(Exchange, AnEmptyExportEmptiesOnImport)
{
    const QString archive = file(QStringLiteral("empty.qdx"));
    // Nothing has been defined yet, so the archive holds two empty tables. Importing it must
    // remove the rows added below.
    ASSERT_TRUE(printing::ExportReportDesigns(db.dm, archive));
    node(1, QStringLiteral("G"), 0);
    control({ 1, 1, QStringLiteral("Edit001"), QStringLiteral("a") });
    QString error;
    ASSERT_TRUE(printing::ImportReportDesigns(db.dm, archive, error)) << error.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ReportInfo")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ReportConfig")), 0);
}

TEST_F(Exchange, ABadArchiveLeavesEveryDefinition)
{
    node(1, QStringLiteral("G"), 0);
    node(2, QStringLiteral("R"), 1);
    control({ 2, 1, QStringLiteral("Edit001"), QStringLiteral("a") });
    const QStringList before = definitions();
    const QString good = file(QStringLiteral("good.qdx"));
    ASSERT_TRUE(printing::ExportReportDesigns(db.dm, good));

    // Another site's password.
    QString error;
    {
        db::IniFile ini(db.dm.AppPath + QStringLiteral("Setting.INI"));
        ini.writeString(QStringLiteral("Security"), QStringLiteral("ReportDesignPassword"), QStringLiteral("other"));
    }
    EXPECT_FALSE(printing::ImportReportDesigns(db.dm, good, error));
    // Without this the next two imports could fail because of the password and prove nothing about
    // the files.
    QFile::remove(db.dm.AppPath + QStringLiteral("Setting.INI"));
    // A file that is no archive.
    const QString text = file(QStringLiteral("text.qdx"));
    QFile t(text);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("not an archive");
    t.close();
    EXPECT_FALSE(printing::ImportReportDesigns(db.dm, text, error));
    // An archive whose member has the wrong columns, or is not a recordset.
    const QString dir = file(QStringLiteral("bad"));
    QDir().mkpath(dir);
    {
        db::Dataset wrong(&conn());
        wrong.setSql(QStringLiteral("SELECT ID, Name FROM ReportInfo"));
        wrong.open();
        wrong.saveToFile(dir + QStringLiteral("/ReportInfo.qdx"));
        // The block ends before the files are packed, and the QFile destructor closes the file
        // there, so its two characters are on disk by then.
        QFile other(dir + QStringLiteral("/ReportConfig.qdx"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("{}");
    }
    const QString bad = file(QStringLiteral("bad.qdx"));
    // Packed with the password now in force, so the archive opens and the refusal has to come from
    // its contents.
    ASSERT_TRUE(core::PackFiles(bad, { dir + QStringLiteral("/ReportInfo.qdx"), dir + QStringLiteral("/ReportConfig.qdx") },
                                printing::ReportDesignPassword(db.dm)));
    EXPECT_FALSE(printing::ImportReportDesigns(db.dm, bad, error));
    // One comparison covers all three refused imports: none of them may leave the tables emptied
    // or half filled.
    EXPECT_EQ(definitions(), before);
}
