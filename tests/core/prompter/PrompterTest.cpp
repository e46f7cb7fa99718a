/*
 * Checks two ways of answering prompts: a scripted prompter that takes its answers from a queue,
 * and a Qt prompter that opens real message boxes. Scripted tests queue their expectations first,
 * and the prompts then use them up in order while messages are recorded. Qt tests must start a
 * zero timer before the prompt, because the prompt blocks until the timer's lambda has read the
 * modal box and clicked a button. Both prompters choose how to run a dialog form by its kind
 * string, and both return a result for a prompt they cannot serve.
 */
#include "core/ui/QtPrompter.h"
#include "fixtures/ScriptedPrompter.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using testsupport::ScriptedPrompter;

namespace {

class PickForm : public core::DialogForm {
public:
    // The kind is the key a prompter looks up. The tests give it as "getgoods" and "GETGOODS", so
    // matching has to ignore letter case.
    QString dialogKind() const override { return QStringLiteral("GetGoods"); }
    QString caption() const override { return QStringLiteral("选择物料"); }
    QString picked;
};

} // namespace

TEST(ScriptedPrompter, AnswersInOrderAndRecordsEveryMessage)
{
    ScriptedPrompter p;
    // The expected text is a fragment, not the whole message: "审核" matches because "确定要审核单据吗？"
    // contains it.
    p.expectMessage("审核", core::Yes)
        .expectInput("38", "起始尺码")
        .expectDialog("getgoods", [](core::DialogForm& f) {
            // The cast holds because the form passed to runDialog below is a PickForm; a script
            // shared with other form types would need a check first.
            static_cast<PickForm&>(f).picked = "M001";
            return true;
        })
        .expectFile("/tmp/out.xlsx")
        .expectMessage("成功");

    EXPECT_TRUE(p.confirm("确定要审核单据吗？", "提示", false));
    QString size = "40";
    EXPECT_TRUE(p.input("配码", "请输入起始尺码:", size));
    // The scripted "38" replaces the caller's "40" through the reference argument.
    EXPECT_EQ(size, QStringLiteral("38"));
    PickForm form;
    EXPECT_TRUE(p.runDialog(form));
    EXPECT_EQ(form.picked, QStringLiteral("M001"));
    EXPECT_EQ(p.saveFile("导出", "", "Excel (*.xlsx)"), QStringLiteral("/tmp/out.xlsx"));
    p.info("导出成功！");

    // Five prompts were answered but just two are messages: the confirm and the info. Input,
    // dialog and file prompts are not recorded here.
    ASSERT_EQ(p.messages().size(), 2);
    const testsupport::ShownMessage& q = p.messages().first();
    EXPECT_EQ(q.caption, QStringLiteral("提示"));
    EXPECT_EQ(q.icon, core::Icon::Question);
    EXPECT_EQ(q.buttons, core::Yes | core::No);
    // The false passed to confirm makes No the default button.
    EXPECT_EQ(q.defaultButton, int(core::No));
    EXPECT_EQ(p.messageTexts().last(), QStringLiteral("导出成功！"));
    EXPECT_EQ(p.pending(), 0);
}

TEST(ScriptedPrompter, UnexpectedOrMismatchedPromptsFailTheTestWithSafeAnswers)
{
    {
        ScriptedPrompter p;
        int answer = 0;
        // The macro demands exactly one non-fatal failure whose text contains the given fragment.
        // The answer is assigned inside it so that its value can be checked afterwards.
        EXPECT_NONFATAL_FAILURE(answer = p.message("真的要删除吗？", "提示", core::Icon::Question, core::Yes | core::No | core::Cancel, core::Yes),
                                "真的要删除吗");
        // With nothing scripted, Cancel is returned although Yes was the default, so the calling
        // code takes the path that changes nothing.
        EXPECT_EQ(answer, int(core::Cancel));
        // The inner EXPECT_FALSE must pass: if it failed too, there would be two failures and the
        // outer macro would report an error.
        EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(p.confirm("保存吗？", "提示")), "保存吗");
        QString v = "keep";
        EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(p.input("c", "数量", v)), "数量");
        // A failed input leaves the caller's text as it was.
        EXPECT_EQ(v, QStringLiteral("keep"));
        PickForm form;
        EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(p.runDialog(form)), "GetGoods");
        EXPECT_EQ(p.messages().size(), 2) << "unexpected messages are recorded too";
    }
    {
        ScriptedPrompter p;
        // Yes is scripted for a box that has just an Ok button. The prompter reports the mismatch
        // and returns Ok, a button the box really has.
        p.expectMessage("删除", core::Yes);
        // The script answers with a button the box does not offer.
        EXPECT_NONFATAL_FAILURE(EXPECT_EQ(p.message("删除成功", "提示", core::Icon::Information, core::Ok, core::Ok), int(core::Ok)),
                                "offers Ok");
    }
    {
        ScriptedPrompter p;
        p.expectMessage("审核", core::Yes);
        EXPECT_NONFATAL_FAILURE(p.info("保存成功"), "expected message \"审核\"");
        // The mismatch above left its expectation in the queue. This prompt uses it up; otherwise
        // the prompter would report a second failure when it goes out of scope.
        p.confirm("审核吗？", "提示");
    }
    // An expectation left unused fails the test when the prompter goes.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedPrompter p;
            p.expectFile("/tmp/a.txt");
        },
        "never came");
}

TEST(QtPrompter, ShowsAMessageBoxWithCaptionIconButtonsAndDefault)
{
    core::QtPrompter p;
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QString defaultText;
    // The timer fires inside the event loop that message() runs, when the box is already modal.
    // Capturing by reference works because message() returns before these locals end.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The values are copied out while the box is open, so the checks after message() need no
        // box.
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::No));
        // Yes is clicked while No is the default, which shows that the answer comes from the click
        // and not from the default.
        box->button(QMessageBox::Yes)->click();
    });
    const int answer = p.message("<b>A&B</b> 真的要退出吗？  ", "青石", core::Icon::Question, core::Yes | core::No, core::No);
    EXPECT_EQ(answer, int(core::Yes));
    EXPECT_EQ(seenTitle, QStringLiteral("青石"));
    // Tags, the ampersand and the trailing spaces must reach the box unchanged.
    EXPECT_EQ(seenText, QStringLiteral("<b>A&B</b> 真的要退出吗？  "));
    EXPECT_EQ(seenIcon, QMessageBox::Question);
}

// A short text in a box titled with the program's name: the box is wide
// enough for its whole title beside the title bar's icon and buttons.
TEST(QtPrompter, ABoxIsAsWideAsItsTitle)
{
    core::QtPrompter p;
    const QString title = QStringLiteral("青石送货单软件");
    int width = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        width = box->width();
        const QString dir = QDir::current().absoluteFilePath(QStringLiteral("screenshots"));
        QDir().mkpath(dir);
        box->grab().save(dir + QStringLiteral("/password-changed-box.png"));
        box->button(QMessageBox::Ok)->click();
    });
    p.message(QStringLiteral("密码已修改成功！"), title, core::Icon::Information, core::Ok, core::Ok);
    // The title is measured in the title bar's font, since the box's own font could give another
    // width.
    EXPECT_GE(width, QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) + 100);
}

TEST(QtPrompter, DialogFormsRunThroughTheirRegisteredViewAndUnknownKindsReportAnError)
{
    core::QtPrompter p;
    QString shownFor;
    core::QtPrompter::registerDialogView("GETGOODS", [&](core::DialogForm& f, QWidget*) {
        // The view receives the caller's own form object, and its return value becomes the result
        // of runDialog.
        shownFor = f.caption();
        return true;
    });
    PickForm form;
    EXPECT_TRUE(p.runDialog(form));
    EXPECT_EQ(shownFor, QStringLiteral("选择物料"));

    // The overrides are private here, yet they can be called, because access is checked on the
    // core::DialogForm reference that runDialog receives.
    class Unknown : public core::DialogForm {
        QString dialogKind() const override { return "NoSuchKind"; }
        QString caption() const override { return "未知"; }
    } unknown;
    QString errorText;
    QTimer::singleShot(0, [&] {
        // If no box appears, errorText stays empty and the last check fails.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            errorText = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    EXPECT_FALSE(p.runDialog(unknown));
    EXPECT_TRUE(errorText.contains("NoSuchKind")) << errorText.toStdString();
}
