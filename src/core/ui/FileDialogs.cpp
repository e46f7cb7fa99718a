#include "core/ui/FileDialogs.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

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

NameOnlyIconProvider& nameOnlyProvider()
{
    static NameOnlyIconProvider provider;
    return provider;
}

QString startIn(const QString& dir)
{
    if (!dir.isEmpty() && !QFileInfo(dir).isRelative())
        return dir;
    // A bare file name is proposed in the home folder.
    return dir.isEmpty() ? QDir::homePath() : QDir(QDir::homePath()).filePath(dir);
}

QString runDialog(QFileDialog& d)
{
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().constFirst();
}

} // namespace

void prepareFileDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(&nameOnlyProvider());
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

} // namespace core
