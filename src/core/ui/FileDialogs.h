#pragma once
// Every file dialog of the program. A file dialog that learns a file's type
// or icon by reading its first bytes opens and closes the file; when that
// file is the SQLite database (or its -wal or -shm), the close drops every
// POSIX lock the process holds on it, and SQLite goes on as if it still held
// them. These dialogs are Qt's own (a desktop's native dialog runs its own
// probes in our process) and tell types and icons by the file's name alone.
// A dialog without a folder starts where the last one was left (the folder
// of the file or folder chosen), at first in the user's home, never in the
// folder the program (and its database) runs from. Its file list dates the files
// the Chinese way and titles the size column 大小, whatever the
// workstation's system locale.

#include <QString>

class QFileDialog;
class QWidget;

namespace core {

// Applies the rules above to a dialog made by the caller.
void prepareFileDialog(QFileDialog& dialog);

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
// dir may name a file (the proposed name) or a folder.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
QString askExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);
// The folder a file the program names itself (an export) is proposed in:
// where the last dialog was left, this run of the program; before the first
// file or folder was chosen, the desktop, else the home folder.
QString saveFolder();

} // namespace core
