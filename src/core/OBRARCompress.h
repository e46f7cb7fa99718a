#pragma once
// TOBRARCompress: packs and unpacks password-protected archives (packed report
// templates .fr8, data patches, update archives, exported report definitions)
// by driving the 7-Zip console program (7zz) as a child process. Progress is
// read from its output; the password goes to it through its standard input,
// so it never shows in the process list.

#include <QString>
#include <QStringList>
#include <functional>

namespace core {

class TOBRARCompress {
public:
    QStringList SourceFiles;   // files to pack
    QString RARFileName;       // the archive
    QString UnPath;            // folder to unpack into
    QString Password;          // empty: no password
    int CompressLevel = 3;
    // Progress in per cent, as the archiver reports it.
    std::function<void(TOBRARCompress& sender, int progress)> OnCompressing;

    // Packs SourceFiles (each stored without its folder) into RARFileName.
    bool Compress();
    // Unpacks RARFileName into UnPath, keeping the stored folders and
    // overwriting existing files.
    bool Extract();

    // The archiver program: "7zz" in the program folder, else on the PATH;
    // empty when there is none. When missing, Compress and Extract show
    // "在当前目录没找到 7zz 文件!" (caption "错误") through the running data
    // module's prompter and throw db::Abort.
    static QString ArchiverProgram();

    // The output handlers (public for the tests): a piece with "%" reports the
    // number before it (0 when it is not one); any error output marks failure.
    void HandleStdOut(const QByteArray& piece);
    void HandleStdErr(const QByteArray& piece);
    bool succeeded() const { return m_success; }

private:
    bool run(const QStringList& args);
    bool m_success = false;
    bool m_error = false;
};

// The shorthands other modules call.
bool PackFiles(const QString& archive, const QStringList& files, const QString& password, int level = 3);
bool UnpackFile(const QString& archive, const QString& destFolder, const QString& password);

} // namespace core
