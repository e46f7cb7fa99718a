// The 组合查找 and 查找记录 dialogs over their headless forms.
#include "fixtures/ModuleDb.h"
#include "framework/Find.h"
#include "framework/FindList.h"
#include "framework/ui/FindViews.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include "Keys.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// Three goods lines held in a dataset for the finders to work on. B-2 and B-22 share a beginning,
// so a search for B-2 has more than one possible match.
class FindViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // LastFind() returns shared state that outlives a dialog; clearing it keeps one test's
        // search out of the next.
        framework::LastFind() = {};
        lines.addField("GoodsNO", db::FieldType::String, 20).displayLabel = QStringLiteral("货号");
        lines.addField("Qty", db::FieldType::Float).displayLabel = QStringLiteral("数量");
        lines.createDataset();
        for (const auto& [no, qty] : { std::pair{ "A-1", 1.0 }, std::pair{ "B-2", 2.0 }, std::pair{ "B-22", 3.0 } }) {
            lines.append();
            lines.setValue("GoodsNO", QString::fromLatin1(no));
            lines.setValue("Qty", qty);
            lines.post();
        }
        // Appending leaves the cursor on the last row; the record search has to start from the
        // first.
        lines.first();
    }
    testsupport::ModuleDb mdb{ false };
    db::Dataset lines;
};

} // namespace

TEST_F(FindViewsTest, CombinedFinderTakesDigitsOnlyForNumbersAndBuildsTheCondition)
{
    framework::TfrmFindList form(mdb.dm);
    form.LoadFieldList(nullptr, &lines);
    form.FormActivate();
    framework::FindListDialog dialog(form);
    dialog.show();
    dialog.fieldBox()->setCurrentIndex(1);   // 数量
    EXPECT_EQ(dialog.operatorBox()->count(), 6);   // no 包含 for numbers
    dialog.operatorBox()->setCurrentIndex(1);      // 大于
    dialog.valueEdit()->setFocus();
    keys::type(dialog.valueEdit(), QStringLiteral("12.5"));
    // The point is dropped and the digits stay, so 12.5 becomes 125, the number expected in the
    // condition below.
    EXPECT_EQ(dialog.valueEdit()->text(), QStringLiteral("125"));
    dialog.add();
    EXPECT_EQ(form.ClientDataSet1.recordCount(), 1);
    EXPECT_TRUE(dialog.valueEdit()->text().isEmpty());

    dialog.fieldBox()->setCurrentIndex(0);   // 货号: 包含 comes back and is chosen
    EXPECT_EQ(dialog.operatorBox()->currentText(), QStringLiteral("包含"));
    dialog.orButton()->setChecked(true);
    keys::type(dialog.valueEdit(), QStringLiteral("B-"));
    // The second condition was typed but not added to the list; find() must include it as well.
    dialog.find();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QString where = mdb.dm.form.FindWhere;
    EXPECT_TRUE(where.startsWith(QStringLiteral(" Where "))) << where.toStdString();
    // The number stands without quotes, while 包含 becomes Like with % on both sides of the text. Or
    // joins the two conditions.
    EXPECT_TRUE(where.contains(QStringLiteral("Qty>125 Or  GoodsNO Like '%B-%'"))) << where.toStdString();
    EXPECT_FALSE(where.contains(QStringLiteral("And"))) << where.toStdString();
}

TEST_F(FindViewsTest, RecordFinderMovesToTheNextMatch)
{
    framework::TfrmFind form(mdb.dm, &lines);
    form.FormActivate();
    framework::FindRecordDialog dialog(form);
    ASSERT_EQ(dialog.fieldBox()->count(), 2);
    dialog.textEdit()->setText(QStringLiteral("B-2"));
    dialog.findNext();
    // Record numbers count from 1: the search leaves A-1 and stops at B-2, before B-22.
    EXPECT_EQ(lines.recNo(), 2);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The text searched for is remembered in the shared state.
    EXPECT_EQ(framework::LastFind().Text, QStringLiteral("B-2"));
}
