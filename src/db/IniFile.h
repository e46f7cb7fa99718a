#pragma once
// INI files as the Windows profile functions read and write them: code page
// 936 (GBK) text (UTF-8 with a byte-order mark is read too), section and key
// names matched without regard to case, order of sections and keys kept on
// write, the caller's default for a missing file or key.

#include <QString>
#include <QStringList>
#include <memory>

namespace db {

class IniFile {
public:
    // Opens (reads) the file if it exists. A file name in an existing folder
    // is matched without regard to case ("Setting.INI" finds "setting.ini").
    explicit IniFile(const QString& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    QString path() const;        // the file actually used
    bool exists() const;         // the file existed when read

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    double readFloat(const QString& section, const QString& key, double def = 0) const;
    bool readBool(const QString& section, const QString& key, bool def = false) const;  // "0" false, other numbers true
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList sections() const;
    QStringList keys(const QString& section) const;   // in file order

    // Writes go to the file at once (as WritePrivateProfileString does).
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeFloat(const QString& section, const QString& key, double value);
    void writeBool(const QString& section, const QString& key, bool value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);
    // Batch writes: suspend saving, then save once.
    void beginUpdate();
    void endUpdate();           // saves when changed
    void save() const;          // throws db::DbError when the file cannot be written

    // The path of an existing file matching path without regard to case, or
    // path itself when none exists.
    static QString resolveCaseInsensitive(const QString& path);

    struct Impl;
private:
    std::unique_ptr<Impl> d;
};

} // namespace db
