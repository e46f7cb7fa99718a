#include "db/IniFile.h"

#include "db/Connection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace db {

namespace {

struct Line {
    QString raw;     // the line as read (comments, blank lines, lines without '=')
    QString key;     // empty for a line that is no key
    QString value;
    bool changed = false; // written by the program: the line is made anew
    bool isKey() const { return !key.isEmpty(); }
    QString text() const { return changed ? key + QLatin1Char('=') + value : raw; }
};

// Names are matched without regard to case.
QString nameKey(const QString& name) { return name.toCaseFolded(); }

// Of names written twice, the first counts.
void addFirst(QHash<QString, int>& index, const QString& key, int at)
{
    if (!index.contains(key))
        index.insert(key, at);
}

struct Section {
    QString name;
    QString header;  // "[name]" as read, so an untouched file is written back alike
    QList<Line> lines;
    // Folded key -> line of its first occurrence, built on first use: a file
    // from outside may hold any number of keys, and a scan per lookup made
    // reading such a file take quadratic time.
    mutable QHash<QString, int> index;
    mutable bool indexed = false;

    int find(const QString& k) const
    {
        if (!indexed) {
            index.clear();
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].isKey())
                    addFirst(index, nameKey(lines[i].key), i);
            indexed = true;
        }
        return index.value(nameKey(k), -1);
    }
};

const char* const kCodePage = "GBK";
const char* const kCodePageFallback = "GB18030";

QStringDecoder makeDecoder()
{
    QStringDecoder d(kCodePage);
    return d.isValid() ? std::move(d) : QStringDecoder(kCodePageFallback);
}

QStringEncoder makeEncoder()
{
    QStringEncoder e(kCodePage);
    return e.isValid() ? std::move(e) : QStringEncoder(kCodePageFallback);
}

// Windows drops one pair of matching quotes around a value.
QString unquote(const QString& v)
{
    if (v.size() >= 2) {
        const QChar f = v.front();
        if ((f == QLatin1Char('"') || f == QLatin1Char('\'')) && v.back() == f)
            return v.mid(1, v.size() - 2);
    }
    return v;
}

// A value is one line of the file: line breaks inside it would turn the rest
// into lines of their own and lose it on the next read.
QString oneLine(const QString& v)
{
    QString s = v;
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

} // namespace

struct IniFile::Impl {
    QString path;
    bool existed = false;
    QList<Line> preamble;  // lines before the first section
    QList<Section> sections;
    int updateDepth = 0;
    bool dirty = false;
    // Folded section name -> its first section, built on first use.
    mutable QHash<QString, int> sectionIndex;
    mutable bool sectionsIndexed = false;

    int findSection(const QString& name) const
    {
        if (!sectionsIndexed) {
            sectionIndex.clear();
            for (int i = 0; i < sections.size(); ++i)
                addFirst(sectionIndex, nameKey(sections[i].name), i);
            sectionsIndexed = true;
        }
        return sectionIndex.value(nameKey(name), -1);
    }
    const Line* findKey(const QString& section, const QString& key) const
    {
        const int s = findSection(section);
        if (s < 0)
            return nullptr;
        const int k = sections[s].find(key);
        return k < 0 ? nullptr : &sections[s].lines[k];
    }
    void parse(const QString& text);
    QString serialize() const;
    void changed(const IniFile& f)
    {
        dirty = true;
        if (updateDepth == 0)
            f.save();
    }
};

void IniFile::Impl::parse(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString raw = lines[i];
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        if (i == lines.size() - 1 && raw.isEmpty())
            break; // the final line end
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            Section s;
            s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            s.header = raw;
            sections << s;
            continue;
        }
        Line l;
        l.raw = raw;
        const int eq = raw.indexOf(QLatin1Char('='));
        if (!t.startsWith(QLatin1Char(';')) && eq > 0) {
            l.key = raw.left(eq).trimmed();
            l.value = unquote(raw.mid(eq + 1).trimmed());
        }
        if (sections.isEmpty())
            preamble << Line { raw, {}, {}, false }; // keys outside any section are not read
        else
            sections.last().lines << l;
    }
}

QString IniFile::Impl::serialize() const
{
    QString out;
    for (const Line& l : preamble)
        out += l.raw + QStringLiteral("\r\n");
    for (const Section& s : sections) {
        out += s.header + QStringLiteral("\r\n");
        for (const Line& l : s.lines)
            out += l.text() + QStringLiteral("\r\n");
    }
    return out;
}

IniFile::IniFile(const QString& path) : d(std::make_unique<Impl>())
{
    d->path = resolveCaseInsensitive(path);
    if (d->path.isEmpty())
        return;   // no settings file given: nothing to read (nor a folder to search)
    QFile f(d->path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    d->existed = true;
    QByteArray bytes = f.readAll();
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else {
        QStringDecoder dec = makeDecoder();
        text = dec.decode(bytes);
    }
    d->parse(text);
}

IniFile::~IniFile() = default;

QString IniFile::path() const { return d->path; }
bool IniFile::exists() const { return d->existed; }

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    const Line* l = d->findKey(section, key);
    return l ? l->value : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const QString v = readString(section, key).trimmed();
    bool ok = false;
    int n = v.toInt(&ok, 10);
    if (!ok && (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) || v.startsWith(QLatin1Char('$'))))
        n = v.mid(v.startsWith(QLatin1Char('$')) ? 1 : 2).toInt(&ok, 16);
    return ok ? n : def;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const
{
    bool ok = false;
    const double v = readString(section, key).trimmed().toDouble(&ok);
    return ok ? v : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::sectionExists(const QString& section) const { return d->findSection(section) >= 0; }

bool IniFile::valueExists(const QString& section, const QString& key) const { return d->findKey(section, key) != nullptr; }

QStringList IniFile::sections() const
{
    QStringList out;
    QSet<QString> seen;
    for (const Section& s : d->sections) {
        if (!seen.contains(nameKey(s.name))) {
            seen.insert(nameKey(s.name));
            out << s.name;
        }
    }
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    const int s = d->findSection(section);
    if (s < 0)
        return out;
    QSet<QString> seen;
    for (const Line& l : d->sections[s].lines) {
        if (l.isKey() && !seen.contains(nameKey(l.key))) {
            seen.insert(nameKey(l.key));
            out << l.key;
        }
    }
    return out;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString v = oneLine(value);
    int s = d->findSection(section);
    if (s < 0) {
        Section sec;
        sec.name = section;
        sec.header = QLatin1Char('[') + section + QLatin1Char(']');
        d->sections << sec;
        s = int(d->sections.size()) - 1;
        d->sectionsIndexed = false;
    }
    Section& sec = d->sections[s];
    const int k = sec.find(key);
    if (k >= 0) {
        if (sec.lines[k].value == v)
            return;
        sec.lines[k].value = v; // the key keeps the spelling it has in the file
        sec.lines[k].changed = true;
    } else {
        // After the section's last key, ahead of the blank lines that part it
        // from the next section.
        int at = int(sec.lines.size());
        while (at > 0 && !sec.lines[at - 1].isKey() && sec.lines[at - 1].raw.trimmed().isEmpty())
            --at;
        sec.lines.insert(at, Line { {}, key.trimmed(), v, true });
        // Only blank lines follow the new key, so every other key keeps its place.
        if (sec.indexed)
            addFirst(sec.index, nameKey(key.trimmed()), at);
    }
    d->changed(*this);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeFloat(const QString& section, const QString& key, double value)
{
    writeString(section, key, QString::number(value, 'g', 15));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    const int s = d->findSection(section);
    if (s < 0)
        return;
    const int k = d->sections[s].find(key);
    if (k < 0)
        return;
    d->sections[s].lines.removeAt(k);
    d->sections[s].indexed = false;
    d->changed(*this);
}

void IniFile::eraseSection(const QString& section)
{
    bool any = false;
    for (int s = d->findSection(section); s >= 0; s = d->findSection(section)) {
        d->sections.removeAt(s);
        d->sectionsIndexed = false;
        any = true;
    }
    if (any)
        d->changed(*this);
}

void IniFile::beginUpdate() { ++d->updateDepth; }

void IniFile::endUpdate()
{
    if (d->updateDepth > 0 && --d->updateDepth == 0 && d->dirty)
        save();
}

void IniFile::save() const
{
    const QString text = d->serialize();
    // Text the code page cannot hold would be written as '?'. Rather than
    // lose it, such a file is written in UTF-8 with a byte-order mark, which
    // this program reads back alike.
    QStringEncoder enc = makeEncoder();
    QByteArray bytes = enc.encode(text);
    QStringDecoder check = makeDecoder();
    if (enc.hasError() || check.decode(bytes) != text)
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QSaveFile f(d->path);
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw DbError(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(d->path), f.errorString()));
    d->dirty = false;
}

QString IniFile::resolveCaseInsensitive(const QString& path)
{
    if (path.isEmpty())
        return path;
    const QFileInfo fi(path);
    if (fi.exists())
        return path;
    const QDir dir = fi.dir();
    if (!dir.exists())
        return path;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : entries) {
        if (e.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    }
    return path;
}

} // namespace db
