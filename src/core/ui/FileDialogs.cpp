#include "core/ui/FileDialogs.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QTreeView>

namespace core {

namespace {

// Types and icons from names only: nothing is opened to look inside.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return QStringLiteral("驱动器");
        if (info.isDir())
            return QStringLiteral("文件夹");
        const QList<QMimeType> byName = QMimeDatabase().mimeTypesForFileName(info.fileName());
        if (!byName.isEmpty() && !byName.first().comment().isEmpty())
            return byName.first().comment();
        return info.suffix().isEmpty() ? QStringLiteral("文件") : info.suffix().toUpper() + QStringLiteral(" 文件");
    }
};

// The columns of the dialog's file list as a Chinese desktop words them:
// the modification time in the Chinese date form (the list itself formats
// it in the workstation's system locale, "15 Dec 2026" on most servers) and
// the size column titled 大小 (Qt's own translation says 体积).
class ChineseFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == SizeColumn)
            return QStringLiteral("大小");
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == ModifiedColumn)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime when = files->lastModified(mapToSource(index));
                return when.isValid() ? QLocale(QLocale::Chinese, QLocale::China).toString(when, QStringLiteral("yyyy/M/d HH:mm"))
                                      : QString();
            }
        return QIdentityProxyModel::data(index, role);
    }

    // The file list opens with its date column as wide as a date with its
    // time, its size column as wide as a size with its decimals and unit,
    // and each as its title; a wider column stays as it is.
    static void widenDates(QFileDialog& dialog)
    {
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!list || list->header()->count() <= ModifiedColumn)
            return;
        QHeaderView* header = list->header();
        const std::pair<int, QString> widest[] = { { ModifiedColumn, QStringLiteral("2026/12/28 23:59") },
                                                   { SizeColumn, QLocale::system().formattedDataSize(qint64(1048565)) } };
        for (const auto& [column, sample] : widest) {
            const QString title = header->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            const int need = qMax(list->fontMetrics().horizontalAdvance(sample), header->fontMetrics().horizontalAdvance(title)) + 24;
            if (header->sectionSize(column) < need)
                header->resizeSection(column, need);
        }
    }

    // Once the dialog is shown and its list has its width: every column is
    // seen whole, the date last of all. The name column gives up what the
    // others need (down to a usual file name); what it cannot give, the
    // dialog grows by.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                fitColumns(*dialog);
        return QIdentityProxyModel::eventFilter(watched, event);
    }

    static void fitColumns(QFileDialog& dialog)
    {
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!list || list->header()->count() <= ModifiedColumn)
            return;
        widenDates(dialog);
        QHeaderView* header = list->header();
        int others = 0;
        for (int column = 1; column < header->count(); ++column)
            if (!header->isSectionHidden(column))
                others += header->sectionSize(column);
        const int room = list->viewport()->width();
        if (header->sectionSize(0) + others <= room)
            return;
        const int fewest = list->fontMetrics().horizontalAdvance(QStringLiteral("客户对账管理-2026.pdf")) + 32;
        const int name = qMax(qMin(header->sectionSize(0), fewest), room - others);
        header->resizeSection(0, name);
        if (name + others > room)
            dialog.resize(dialog.width() + name + others - room, dialog.height());
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int SizeColumn = 1;
    static constexpr int ModifiedColumn = 3;
};

NameOnlyIconProvider& nameOnlyProvider()
{
    static NameOnlyIconProvider provider;
    return provider;
}

// The folder the last dialog was left in (this run of the program).
QString& lastFolder()
{
    static QString folder;
    return folder;
}

QString startIn(const QString& dir)
{
    if (!dir.isEmpty() && !QFileInfo(dir).isRelative())
        return dir;
    // Without a folder, or with a bare file name, the dialog starts where the
    // last one was left, else in the home folder.
    const QString base = !lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir() ? lastFolder() : QDir::homePath();
    return dir.isEmpty() ? base : QDir(base).filePath(dir);
}

QString runDialog(QFileDialog& d)
{
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    const QString chosen = d.selectedFiles().constFirst();
    lastFolder() = d.fileMode() == QFileDialog::Directory ? chosen : QFileInfo(chosen).absolutePath();
    return chosen;
}

} // namespace

void prepareFileDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(&nameOnlyProvider());
    auto* columns = new ChineseFileColumns(&dialog);
    dialog.setProxyModel(columns);
    ChineseFileColumns::widenDates(dialog);
    dialog.installEventFilter(columns);
}

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QFileDialog d(parent, caption, startIn(dir), filter);
    prepareFileDialog(d);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    return runDialog(d);
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QFileDialog d(parent, caption, startIn(dir), filter);
    prepareFileDialog(d);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    return runDialog(d);
}

QString askExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    QFileDialog d(parent, caption, startIn(dir));
    prepareFileDialog(d);
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly, true);
    return runDialog(d);
}

QString saveFolder()
{
    for (const QString& folder : { lastFolder(), QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) })
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

} // namespace core
