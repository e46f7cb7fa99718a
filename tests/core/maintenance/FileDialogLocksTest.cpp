// SQLite's locks on the live database survive every file dialog of the
// program. POSIX locks belong to the process and go with the first close of
// any descriptor of the file, so a dialog that peeks into the database's
// files (to tell their type or draw their icon) would silently unlock them
// for every other workstation. Each dialog is shown over the database's own
// folder, its files listed and drawn, and /proc/locks read while it is open
// and after it closed; the restore refuses the live file without opening it.

#include "core/Maintenance.h"
#include "core/ui/QtPrompter.h"
#include "fixtures/ModuleDb.h"
#include "fixtures/PrintCapture.h"
#include "fixtures/ScriptedPrompter.h"
#include "framework/printing/ui/PreviewWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lock lines of this process on the file's inode, as /proc/locks lists them
// ("1: POSIX  ADVISORY  READ 1234 08:01:5678 128 128").
int locksHeldOn(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino)) + ' ';
    const QByteArray pid = ' ' + QByteArray::number(::getpid()) + ' ';
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains(pid) && (line + ' ').contains(inode))
            ++n;
    return n;
}

// The program's database file in its folder, open and written through, so
// that SQLite holds its locks on the file and its -shm.
class LiveDatabase {
public:
    LiveDatabase()
    {
        db::ConnectionParams p;
        p.backend = db::Backend::SQLite;
        p.file = m_dir.filePath(QStringLiteral("QZDRP.db"));
        m_conn = db::Connection::open(p);
        m_conn->exec(QStringLiteral("CREATE TABLE Kept (ID integer)"));
        m_conn->exec(QStringLiteral("INSERT INTO Kept (ID) VALUES (1)"));
    }
    QString folder() const { return m_dir.path(); }
    QString file() const { return m_conn->params().file; }
    int locks() const { return locksHeldOn(file()) + locksHeldOn(file() + QStringLiteral("-shm")); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<db::Connection> m_conn;
};

// Runs body while it waits for events only, failing (not hanging) when the
// condition never comes.
void waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer guard(60000);
    while (!condition() && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 50);
}

// When the file dialog shows: it is moved to the database's folder as a user
// would browse there, every entry's type and icon is asked for as its view
// asks when drawing, the dialog is drawn, the locks are counted, and it is
// cancelled.
void inspectFileDialogWhenShown(const LiveDatabase& live, int& locksWhileOpen, bool& seen)
{
    QTimer::singleShot(0, [&] {
        QFileDialog* d = nullptr;
        waitFor([&] { return (d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) != nullptr; });
        ASSERT_NE(d, nullptr) << "no file dialog";
        seen = true;
        d->setDirectory(live.folder());
        auto* model = d->findChild<QFileSystemModel*>();
        ASSERT_NE(model, nullptr);
        // Files the dialog's filter leaves out are still read into the model;
        // listed, they are asked for their type and icon here as well.
        model->setNameFilterDisables(true);
        model->setFilter(model->filter() | QDir::Files);
        const QModelIndex dir = model->index(live.folder());
        waitFor([&] { return model->rowCount(dir) >= 3; });   // the file, -wal and -shm
        EXPECT_GE(model->rowCount(dir), 3);
        for (int r = 0; r < model->rowCount(dir); ++r)
            for (int c = 0; c < model->columnCount(dir); ++c) {
                const QModelIndex i = model->index(r, c, dir);
                model->data(i, Qt::DisplayRole);
                model->data(i, Qt::DecorationRole);
            }
        d->grab();
        QCoreApplication::processEvents();
        locksWhileOpen = live.locks();
        d->reject();
    });
}

} // namespace

TEST(FileDialogLocks, TheDatabaseStaysLockedThroughEveryFileDialog)
{
    LiveDatabase live;
    const int held = live.locks();
    ASSERT_GT(held, 0) << "SQLite holds no lock to watch";

    core::QtPrompter prompter;
    const printing::PreparedReport report = testsupport::onePageReport(QStringLiteral("销售发货管理"));
    printing::ui::PreviewWindow preview(report, {});
    preview.show();
    QAbstractButton* pdf = testsupport::buttonOf(preview, QStringLiteral("导出PDF"));
    ASSERT_NE(pdf, nullptr);

    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {
        { "open a file", [&] { prompter.openFile(QStringLiteral("数据库还原"), live.folder(), QStringLiteral("备份文件(*.dat)")); } },
        { "save a file", [&] { prompter.saveFile(QStringLiteral("数据库备份"), live.folder(), QStringLiteral("备份文件(*.DAT)")); } },
        { "choose a folder", [&] { prompter.chooseFolder(QStringLiteral("选择文件夹"), live.folder()); } },
        { "a file from an empty folder", [&] { prompter.openFile(QStringLiteral("选取背景图片"), QString(), QString()); } },
        { "the preview's PDF export", [&] { pdf->click(); } },
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        int whileOpen = -1;
        bool seen = false;
        inspectFileDialogWhenShown(live, whileOpen, seen);
        d.open();
        EXPECT_TRUE(seen);
        // SQLite may hold a passing read lock more at the moment of looking;
        // what must never happen is a lock gone.
        EXPECT_GE(whileOpen, held) << "locks dropped while the dialog was open";
        EXPECT_GE(live.locks(), held) << "locks dropped by the dialog";
    }
}

// The preview prints to printers only: printing into a file is its PDF
// export, whose dialog is the one above (the print dialog's own file chooser
// would look into the files).
TEST(FileDialogLocks, ThePreviewsPrintDialogOffersNoFileOfItsOwn)
{
    const printing::PreparedReport report = testsupport::onePageReport(QStringLiteral("销售发货管理"));
    printing::ui::PreviewWindow preview(report, {});
    preview.show();
    QAbstractButton* print = nullptr;
    for (QPushButton* b : preview.findChildren<QPushButton*>())
        if (b->text().startsWith(QStringLiteral("打印")))
            print = b;
    ASSERT_NE(print, nullptr);
    bool answered = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = nullptr;
        waitFor([&] { return (modal = QApplication::activeModalWidget()) != nullptr; });
        ASSERT_NE(modal, nullptr);
        if (auto* dialog = qobject_cast<QPrintDialog*>(modal))
            EXPECT_FALSE(dialog->testOption(QAbstractPrintDialog::PrintToFile));
        else
            EXPECT_NE(qobject_cast<QMessageBox*>(modal), nullptr) << modal->metaObject()->className();
        answered = true;
        qobject_cast<QDialog*>(modal)->reject();
    });
    print->click();
    EXPECT_TRUE(answered);
}

// Restoring from the live file is refused before anything opens it.
class RestoreFromTheLiveFile : public ::testing::Test {
protected:
    testsupport::ModuleDb m;
};

TEST_F(RestoreFromTheLiveFile, IsRefusedAndTheLocksStay)
{
    if (m.conn().backend() != db::Backend::SQLite)
        GTEST_SKIP() << "a server database has no live file in the program's reach";
    const QString live = m.conn().params().file;
    const int held = locksHeldOn(live) + locksHeldOn(live + QStringLiteral("-shm"));
    ASSERT_GT(held, 0);
    for (const QString& chosen : { live, live + QStringLiteral("-shm"), live + QStringLiteral("-wal") }) {
        SCOPED_TRACE(chosen.toStdString());
        QString why;
        EXPECT_FALSE(core::IsRestorableBackup(m.dm, chosen, &why));
        EXPECT_TRUE(why.contains(QStringLiteral("正在使用"))) << why.toStdString();
        EXPECT_FALSE(core::RestoreDatabase(m.dm, chosen, &why));
        EXPECT_GE(locksHeldOn(live) + locksHeldOn(live + QStringLiteral("-shm")), held);
    }
    EXPECT_EQ(m.conn().scalar(QStringLiteral("SELECT COUNT(*) FROM SysParam")).toInt(), 1);
}
