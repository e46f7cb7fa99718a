// 尺码设置's print after the designer saved its default layout while no
// window was open: the list prints the rows it printed before.
#include "masterdata/MasterFixture.h"
#include "masterdata/SizeForms.h"

#include "core/OBRARCompress.h"
#include "fixtures/PrintCapture.h"
#include "framework/printing/ReportDesign.h"
#include "framework/printing/PrintSettings.h"

#include <QFileInfo>

namespace {

class SizesPrint : public mastertest::MasterFixture {};

TEST_F(SizesPrint, TheDesignersSaveOfTheDefaultLayoutKeepsTheListsRows)
{
    db.setSizes({ { QStringLiteral("Size01"), QStringLiteral("35") }, { QStringLiteral("Size02"), QStringLiteral("36") } });
    testsupport::PrintCapture out;
    auto printed = [&](const QString& pdf) {
        auto f = open<masterdata::TfrmSize>();
        EXPECT_TRUE(f->runTool(QStringLiteral("bbPrint")));
        out.keepPdf(pdf);
        QStringList rows;
        for (int r = 0; !out.shown.empty(); ++r) {
            const QStringList row = out.shown.back().rowTexts(0, printing::BandType::MasterData, r);
            if (row.isEmpty())
                break;
            rows << row.join(QLatin1Char('|'));
        }
        return rows;
    };
    const QStringList before = printed(QStringLiteral("尺码设置-默认"));
    ASSERT_EQ(before.size(), 2);
    EXPECT_TRUE(before.first().contains(QStringLiteral("35")));

    // The designer with no window open, after a restart: the report object
    // holds nothing of this report.
    ASSERT_EQ(db.dm.print.dsPrintItem, nullptr);
    ASSERT_EQ(db.dm.form.ReportName, QStringLiteral("尺码设置"));
    printing::currentReportName().clear();
    printing::DesignSession s = printing::openDesign(db.dm);
    db.dm.print.SavePackedTemplate = !core::TOBRARCompress::ArchiverProgram().isEmpty();
    ASSERT_TRUE(printing::saveDesign(db.dm, s));
    const QString stored = printing::reportFile(db.dm, QStringLiteral("尺码设置"),
                                                db.dm.print.SavePackedTemplate ? QStringLiteral(".fr8") : QStringLiteral(".fr3"));
    ASSERT_TRUE(QFileInfo::exists(stored)) << stored.toStdString();

    EXPECT_EQ(printed(QStringLiteral("尺码设置-设计器保存后")), before);
}

} // namespace
