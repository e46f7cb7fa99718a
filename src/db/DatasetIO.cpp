// Display texts of the Dataset and its recordset files.
#include "db/DatasetImpl.h"
#include "db/FigureText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace db {

namespace {

// Splits a format at ';' outside quotes.
QStringList formatSections(const QString& format)
{
    // Quotes stay in the sections because formatSection needs them to tell literal text from
    // placeholders. There is always at least one section, even for empty text, so formatFloat may
    // read the first one without a check.
    QStringList out;
    QString cur;
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            cur += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// Splits the section into prefix, digit pattern and suffix, then fits the number to the pattern.
// With "#,##0.00", 1234.5 needs one whole digit, two decimals and separators, and becomes
// 1,234.50.
QString formatSection(const QString& section, double v, bool withSign)
{
    // prefix literal, digit pattern, suffix literal
    QString prefix, pattern, suffix;
    QChar quote;
    bool inPattern = false, afterPattern = false;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (afterPattern || inPattern ? suffix : prefix) += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            // A quoted literal ends the digit pattern. Placeholders after it count as plain suffix
            // text, so a section has one number at most.
            if (inPattern) {
                inPattern = false;
                afterPattern = true;
            }
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',') || c == QLatin1Char('.');
        if (placeholder && !afterPattern) {
            inPattern = true;
            pattern += c;
        } else {
            if (inPattern) {
                inPattern = false;
                afterPattern = true;
            }
            (afterPattern ? suffix : prefix) += c;
        }
    }
    // Without a placeholder the section is pure text and the value itself is not shown. A third
    // section '-' thus prints a dash for zero.
    if (pattern.isEmpty())
        return prefix + suffix;
    const int dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPat = dot < 0 ? pattern : pattern.left(dot);
    const QString decPat = dot < 0 ? QString() : pattern.mid(dot + 1);
    // A 0 demands a digit and a # only allows one: "0.0##" needs one decimal and permits three. A
    // comma anywhere before the point turns on grouping by thousands.
    int minInt = int(intPat.count(QLatin1Char('0')));
    const bool thousands = intPat.contains(QLatin1Char(','));
    const int minDec = int(decPat.count(QLatin1Char('0')));
    int maxDec = int(decPat.count(QLatin1Char('0')) + decPat.count(QLatin1Char('#')));

    // Rounded as the user reads the figure (2.675 at two places is 2.68),
    // and a figure that is not 0 never shows as nothing or as 0: one the
    // format's decimals would round away (0.3 with none) shows in full, as
    // the print shows it.
    const double a = std::fabs(v);
    const int places = placesShown(a, maxDec);
    if (places > maxDec) {
        maxDec = places;
        // When decimals are added, at least one whole digit is kept, so 0.3 under "#" reads 0.3
        // and not .3.
        minInt = std::max(minInt, 1);
    }
    const QString text = fixedAsRead(a, maxDec);
    QString ip = text.section(QLatin1Char('.'), 0, 0);
    QString dp = maxDec > 0 ? text.section(QLatin1Char('.'), 1) : QString();
    // Drops zeros beyond the required decimals. Under "0.0##", 1.5 is first written as 1.500, then
    // cut back to 1.5, where the single 0 after the point stops the loop.
    while (dp.size() > minDec && dp.endsWith(QLatin1Char('0')))
        dp.chop(1);
    // Without a 0 before the point, a zero whole part vanishes: 0.5 under "#.00" gives .50.
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (thousands && ip.size() > 3) {
        // Works from the right, so positions still to come do not shift: 1234567 becomes 1234,567
        // and then 1,234,567.
        for (int pos = int(ip.size()) - 3; pos > 0; pos -= 3)
            ip.insert(pos, QLatin1Char(','));
    }
    QString digits = ip;
    if (!dp.isEmpty())
        digits += QLatin1Char('.') + dp;
    // The sign depends on the digits that are shown, so a negative value whose digits are all zero
    // gets no minus. The minus stands after the prefix, right before the digits.
    const bool allZero = !std::any_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c != QLatin1Char('0'); });
    const QString sign = (withSign && v < 0 && !allZero) ? QStringLiteral("-") : QString();
    return prefix + sign + digits + suffix;
}

QJsonValue toJson(const QVariant& v, FieldType t)
{
    if (isNullValue(v))
        return QJsonValue::Null;
    // The type the value really has decides, not the field's type, so text held in a number field
    // is written as text and not turned into 0.
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toBase64());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        // Whole numbers go out as 64-bit integers. As a double they could lose digits above 2^53.
        return QJsonValue(v.toLongLong());
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    default:
        return v.toString();
    }
    (void)t;
}

// The way back from toJson. JSON has no dates or bytes, so the field definition says how to read a
// value: blobs are decoded from Base64, and the rest goes through coerceValue.
QVariant fromJson(const QJsonValue& j, const FieldDef& f)
{
    if (j.isNull() || j.isUndefined())
        return {};
    if (f.type == FieldType::Blob && j.isString())
        return QByteArray::fromBase64(j.toString().toLatin1());
    if (f.type == FieldType::Integer && j.isDouble())
        return coerceValue(f, QVariant(j.toInteger(qint64(std::llround(j.toDouble())))));
    return coerceValue(f, j.toVariant());
}

// Both tables are indexed by the enum values when saving and cast back by position when loading,
// so their order must follow the enums. The words themselves are stored in the files, and a
// renamed status would make existing files fail to load.
const char* const kStatus[] = { "Unmodified", "Modified", "Inserted", "Deleted" };
const char* const kKind[] = { "Data", "Calculated", "Lookup" };

DbError badFile(const QString& why) { return DbError(QStringLiteral("数据文件格式不正确：%1").arg(why)); }

} // namespace

// Up to three sections serve positive, negative and zero values; a missing or empty one falls back
// to the first. The negative section gets no automatic minus, so "0.00;(0.00)" shows -5 as (5.00).
QString formatFloat(const QString& format, double value)
{
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    const QStringList sections = formatSections(format);
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(sections[1], value, false);
    if (value == 0 && sections.size() >= 3 && !sections[2].isEmpty())
        return formatSection(sections[2], value, false);
    return formatSection(sections[0], value, true);
}

// Translates the format letter by letter into Qt's notation and lets QDateTime do the rest. An
// invalid date gives empty text, and without a format the time appears only when it is not
// midnight.
QString formatDateTime(const QString& format, const QDateTime& value)
{
    if (!value.isValid())
        return {};
    if (format.isEmpty())
        return value.toString(value.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    // Delphi letters are case-insensitive; "m" right after an hour means minutes.
    QString qt;
    bool lastWasHour = false;
    const QString f = format;
    int i = 0;
    // Counts how often the letter at i repeats, ignoring case. The letter at i itself always
    // matches, so the count is at least 1 and the loop below moves on.
    auto run = [&](QChar c) {
        int j = i;
        while (j < f.size() && f.at(j).toLower() == c)
            ++j;
        return j - i;
    };
    while (i < f.size()) {
        const QChar c = f.at(i).toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int end = f.indexOf(f.at(i), i + 1);
            const QString lit = f.mid(i + 1, (end < 0 ? f.size() : end) - i - 1);
            // Quoted text is requoted in Qt's style with inner single quotes doubled. A missing
            // end quote makes the rest of the format literal.
            qt += QLatin1Char('\'') + QString(lit).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
            i = end < 0 ? int(f.size()) : end + 1;
            continue;
        }
        const int n = run(c);
        if (c == QLatin1Char('y')) {
            qt += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
            lastWasHour = false;
        } else if (c == QLatin1Char('m')) {
            // In "yyyy-mm-dd hh:mm" the first mm follows the year and becomes MM, the month. The
            // second follows hh and stays mm, the minutes.
            if (lastWasHour)
                qt += n >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
            else
                qt += QString(std::min(n, 4), QLatin1Char('M'));
            lastWasHour = false;
        } else if (c == QLatin1Char('n')) {
            qt += n >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
            lastWasHour = false;
        } else if (c == QLatin1Char('d')) {
            qt += QString(std::min(n, 4), QLatin1Char('d'));
            lastWasHour = false;
        } else if (c == QLatin1Char('h')) {
            qt += n >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
            lastWasHour = true;
        } else if (c == QLatin1Char('s')) {
            qt += n >= 2 ? QStringLiteral("ss") : QStringLiteral("s");
            lastWasHour = false;
        } else if (c == QLatin1Char('z')) {
            qt += QStringLiteral("zzz");
            lastWasHour = false;
        } else if (f.at(i).isLetter()) {
            // Other letters are quoted, since Qt would read some of them, such as a or t, as
            // format codes of its own.
            qt += QLatin1Char('\'') + f.mid(i, n) + QLatin1Char('\'');
        } else {
            // Separators leave lastWasHour alone, so the colon in "hh:mm" does not break the link
            // between hour and minutes.
            qt += f.mid(i, n);
        }
        i += n;
    }
    return value.toString(qt);
}

// Gives the text shown for one cell, chosen by the field's type; null shows as empty text.
QString Dataset::displayText(int row, int fi) const
{
    const QVariant v = valueAt(row, fi);
    if (isNullValue(v))
        return {};
    const FieldDef& f = fieldAt(fi);
    switch (f.type) {
    case FieldType::Float:
    case FieldType::Integer:
        if (v.metaType().id() == QMetaType::QString)
            return v.toString();
        if (!f.displayFormat.isEmpty())
            return formatFloat(f.displayFormat, v.toDouble());
        return f.type == FieldType::Integer ? v.toString() : QString::number(v.toDouble(), 'g', 15);
    case FieldType::DateTime:
        if (v.metaType().id() != QMetaType::QDateTime)
            return v.toString();
        return formatDateTime(f.displayFormat, v.toDateTime());
    case FieldType::Blob:
        return QStringLiteral("(BLOB)");
    default:
        return v.toString();
    }
}

QByteArray Dataset::saveToBytes() const
{
    // Brings in the rows still outstanding before the loop over d->rows, so the file does not stop
    // at the part fetched so far.
    d->fetchAll();
    QJsonArray fields;
    for (const auto& fp : d->fields) {
        const FieldDef& f = *fp;
        QJsonObject o;
        o.insert(QStringLiteral("name"), f.name);
        o.insert(QStringLiteral("type"), fieldTypeName(f.type));
        o.insert(QStringLiteral("size"), f.size);
        o.insert(QStringLiteral("tag"), f.tag);
        o.insert(QStringLiteral("kind"), QLatin1String(kKind[int(f.kind)]));
        o.insert(QStringLiteral("visible"), f.visible);
        o.insert(QStringLiteral("readOnly"), f.readOnly);
        o.insert(QStringLiteral("required"), f.required);
        o.insert(QStringLiteral("displayLabel"), f.displayLabel);
        o.insert(QStringLiteral("displayWidth"), f.displayWidth);
        o.insert(QStringLiteral("displayFormat"), f.displayFormat);
        o.insert(QStringLiteral("inUpdate"), f.inUpdate);
        o.insert(QStringLiteral("keyFields"), f.keyFields);
        o.insert(QStringLiteral("lookupKeyFields"), f.lookupKeyFields);
        o.insert(QStringLiteral("lookupResultField"), f.lookupResultField);
        fields.append(o);
    }
    // Values are written by position, without names, so their order must be that of the fields
    // array. loadFromBytes matches them up the same way.
    auto list = [&](const QVariantList& values) {
        QJsonArray a;
        for (int i = 0; i < values.size() && i < int(d->fields.size()); ++i)
            a.append(toJson(values[i], d->fields[size_t(i)]->type));
        return a;
    };
    QJsonArray rows;
    for (const auto& r : d->rows) {
        QJsonObject o;
        o.insert(QStringLiteral("status"), QLatin1String(kStatus[int(r->status)]));
        o.insert(QStringLiteral("values"), list(r->values.toList()));
        // Only modified and deleted rows need their former values in the file. For an unmodified
        // row they equal the current ones, and loadFromBytes restores them from there.
        if (r->status == UpdateStatus::Modified || r->status == UpdateStatus::Deleted)
            o.insert(QStringLiteral("old"), list(r->old.toList()));
        rows.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("format"), QStringLiteral("erp-dataset"));
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("fields"), fields);
    root.insert(QStringLiteral("rows"), rows);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Rebuilds fields and rows from the bytes saveToBytes writes, including each row's status, so
// pending changes survive the round trip.
void Dataset::loadFromBytes(const QByteArray& data)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &err);
    if (doc.isNull() || !doc.isObject())
        throw badFile(err.errorString());
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != QLatin1String("erp-dataset"))
        throw badFile(QStringLiteral("不是本系统的数据集文件"));

    // Everything is read and checked before the dataset is touched.
    std::vector<FieldDef> defs;
    QSet<QString> names;
    for (const QJsonValue& fv : root.value(QStringLiteral("fields")).toArray()) {
        const QJsonObject o = fv.toObject();
        FieldDef f;
        f.name = o.value(QStringLiteral("name")).toString();
        // Names are compared through ciKey, so two spellings it maps to the same key count as
        // duplicates and the file is refused.
        if (f.name.trimmed().isEmpty() || names.contains(ciKey(f.name)))
            throw badFile(QStringLiteral("字段名为空或重复"));
        names.insert(ciKey(f.name));
        const QString type = o.value(QStringLiteral("type")).toString();
        bool known = false;
        // A type loads only if it is in this list. A new FieldType has to be added here too, or
        // files that contain it are refused.
        for (FieldType t : { FieldType::String, FieldType::Integer, FieldType::Float, FieldType::Bool, FieldType::DateTime, FieldType::Blob, FieldType::Memo }) {
            if (fieldTypeName(t) == type) {
                f.type = t;
                known = true;
            }
        }
        if (!known)
            throw badFile(QStringLiteral("字段“%1”的类型“%2”无效").arg(f.name, type));
        // A missing kind counts as Data. An unknown word is not an error: the field then keeps the
        // default kind of FieldDef.
        const QString kind = o.value(QStringLiteral("kind")).toString(QStringLiteral("Data"));
        for (int k = 0; k < 3; ++k)
            if (kind == QLatin1String(kKind[k]))
                f.kind = FieldKind(k);
        f.size = o.value(QStringLiteral("size")).toInt();
        f.tag = o.value(QStringLiteral("tag")).toInt();
        // The fallback matters for files without this entry: visible and inUpdate are then true,
        // while the other flags are false, numbers 0 and texts empty.
        f.visible = o.value(QStringLiteral("visible")).toBool(true);
        f.readOnly = o.value(QStringLiteral("readOnly")).toBool();
        f.required = o.value(QStringLiteral("required")).toBool();
        f.displayLabel = o.value(QStringLiteral("displayLabel")).toString();
        f.displayWidth = o.value(QStringLiteral("displayWidth")).toInt();
        f.displayFormat = o.value(QStringLiteral("displayFormat")).toString();
        f.inUpdate = o.value(QStringLiteral("inUpdate")).toBool(true);
        f.keyFields = o.value(QStringLiteral("keyFields")).toString();
        f.lookupKeyFields = o.value(QStringLiteral("lookupKeyFields")).toString();
        f.lookupResultField = o.value(QStringLiteral("lookupResultField")).toString();
        defs.push_back(f);
    }
    std::vector<DsRow> rows;
    const int nf = int(defs.size());
    for (const QJsonValue& rv : root.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject o = rv.toObject();
        DsRow r;
        const QString status = o.value(QStringLiteral("status")).toString(QStringLiteral("Unmodified"));
        bool known = false;
        for (int k = 0; k < 4; ++k) {
            if (status == QLatin1String(kStatus[k])) {
                r.status = UpdateStatus(k);
                known = true;
            }
        }
        if (!known)
            throw badFile(QStringLiteral("行状态“%1”无效").arg(status));
        auto read = [&](const QString& key, RowValues& row) {
            QVariantList into;
            const QJsonArray a = o.value(key).toArray();
            // Values have no names, so a row with one too few or too many cannot be matched to the
            // fields. A modified or deleted row without its old values fails here too, because the
            // missing array reads as empty.
            if (a.size() != nf)
                throw badFile(QStringLiteral("行的值个数与字段个数不一致"));
            for (int i = 0; i < nf; ++i) {
                try {
                    into.append(fromJson(a.at(i), defs[size_t(i)]));
                } catch (const DbError& e) {
                    // A value that does not fit its field is reported as a bad file, with the
                    // original message kept inside.
                    throw badFile(e.message());
                }
            }
            row = RowValues::fromList(into);
        };
        read(QStringLiteral("values"), r.values);
        if (r.status == UpdateStatus::Modified || r.status == UpdateStatus::Deleted)
            read(QStringLiteral("old"), r.old);
        else if (r.status == UpdateStatus::Unmodified)
            r.old = r.values;
        rows.push_back(std::move(r));
    }

    // From here on the previous content is given up. Format errors have all been thrown above,
    // while the dataset was still as before.
    close();
    d->fields.clear();
    d->autoField.clear();
    d->rememberedAuto.clear();
    for (const FieldDef& f : defs) {
        d->fields.push_back(std::make_unique<FieldDef>(f));
        // autoField runs parallel to fields, one entry for each, so the two must be filled
        // together.
        d->autoField.push_back(false);
    }
    // Field lookup must know the new fields before openWith starts to work with the dataset.
    d->rebuildFieldIndex();
    openWith(*d, *this, [&] {
        d->clearRows();
        for (DsRow& r : rows) {
            // The file holds no row ids, so each row gets the next free one here.
            r.id = d->nextId++;
            d->rows.push_back(std::make_unique<DsRow>(std::move(r)));
            // Rows with a pending change are passed to touch. It needs the address of the stored
            // row, so this comes after push_back; r itself has been moved from by then.
            if (d->rows.back()->status != UpdateStatus::Unmodified)
                d->touch(d->rows.back().get());
        }
    });
}

// QSaveFile writes to a temporary file and replaces the target only in commit(). If a step fails
// or saveToBytes throws, an existing file at the path keeps its old content.
void Dataset::saveToFile(const QString& path) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(saveToBytes()) < 0 || !f.commit())
        throw DbError(QStringLiteral("不能写入文件“%1”").arg(path));
}

// A file that cannot be opened throws before the dataset is touched, and the checks in
// loadFromBytes do the same for unusable content.
void Dataset::loadFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("不能读取文件“%1”").arg(path));
    loadFromBytes(f.readAll());
}

} // namespace db
