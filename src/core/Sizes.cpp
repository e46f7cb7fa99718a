#include "core/Sizes.h"

#include "core/GridModel.h"
#include "core/ServiceUtil.h"
#include "core/Settings.h"
#include "db/Dataset.h"
#include "db/IniFile.h"
#include "db/Schema.h"

#include <QSqlRecord>

namespace core {

namespace {

const QString kLeftFoot = QStringLiteral("左脚");
const QString kRightFoot = QStringLiteral("右脚");

// Bytes of a text in GBK: two for every character outside ASCII.
int gbkLength(const QString& s)
{
    int n = 0;
    for (QChar c : s)
        n += c.unicode() < 0x80 ? 1 : 2;
    return n;
}

bool isSizeField(const db::FieldDef& f)
{
    return f.tag == SizeFieldTag;
}

// The SizeDefine row of a size type (the first row when typeNO is empty);
// empty map when there is none.
QVariantMap sizeTypeRow(TDM& dm, const QString& typeNO)
{
    db::Connection& c = dm.conn();
    std::vector<QVariantMap> rows;
    if (typeNO.isEmpty())
        rows = c.rows(QStringLiteral("SELECT * FROM SizeDefine ORDER BY ID") + c.dialect().limit(1));
    else
        rows = c.rows(QStringLiteral("SELECT * FROM SizeDefine WHERE TypeNO = :t") + c.dialect().limit(1),
                      { { QStringLiteral("t"), typeNO } });
    return rows.empty() ? QVariantMap() : rows.front();
}

// Ends the assortment's suspension of the row total also after an error.
struct TotalSuspended {
    TDM& dm;
    explicit TotalSuspended(TDM& d) : dm(d) { dm.SizeTotalEnabled = false; }
    ~TotalSuspended() { dm.SizeTotalEnabled = true; }
};

} // namespace

const QList<QPair<QString, QString>>& SizeList(TDM& dm, bool reload)
{
    if (dm.sizeListLoaded && !reload)
        return dm.sizeListCache;
    QList<QPair<QString, QString>> list;
    const auto rows = dm.conn().rows(QStringLiteral("SELECT SizeNO, Size FROM Size ORDER BY NO, Size"));
    for (const QVariantMap& row : rows) {
        const QString sizeNo = detail::column(row, QStringLiteral("SizeNO")).toString().trimmed();
        // The size number names a column in every size-carrying table and in
        // SQL text; a name that cannot be a column never reaches either.
        if (!db::SchemaInstaller::isSafeIdentifier(sizeNo))
            continue;
        list.append({ sizeNo, detail::column(row, QStringLiteral("Size")).toString() });
    }
    dm.sizeListCache = list;
    dm.sizeListLoaded = true;
    return dm.sizeListCache;
}

void AddSizeFields(TDM& dm, db::Dataset& ds, bool withTotal)
{
    const auto& sizes = SizeList(dm, true);
    for (const auto& s : sizes) {
        if (ds.hasField(s.first))
            ds.removeField(s.first);
        db::FieldDef f;
        f.name = s.first;
        f.type = db::FieldType::Float;
        f.displayLabel = s.second;
        f.displayWidth = dm.SizeColumnWidth;
        f.displayFormat = dm.sys.isShow0 ? QStringLiteral("0.#") : QStringLiteral("#.#");
        f.tag = SizeFieldTag;
        if (withTotal) {
            TDM* module = &dm;
            f.onChange = [module](db::Dataset& d, const QString&) { UpdateRowTotal(*module, d); };
        }
        ds.addField(f);
    }
}

void RemoveSizeFields(db::Dataset& ds)
{
    for (int i = ds.fieldCount() - 1; i >= 0; --i) {
        if (isSizeField(ds.fieldAt(i)))
            ds.removeField(ds.fieldAt(i).name);
    }
}

double SumSizeQty(TDM& dm, const db::Dataset& ds)
{
    if (!dm.SizeTotalEnabled)
        return 0;
    double total = 0;
    for (const auto& s : SizeList(dm))
        total += detail::toDouble(ds.value(s.first)) * SizePairWeight(dm, s.second);
    return total;
}

double SizePairWeight(TDM& dm, const QString& sizeName)
{
    return !dm.CountFeetAsPairs && (sizeName == kLeftFoot || sizeName == kRightFoot) ? 0.5 : 1.0;
}

QString SizeCountUnit(TDM& dm, const QString& sizeName)
{
    return SizePairWeight(dm, sizeName) < 1 ? QStringLiteral("只") : QStringLiteral("双");
}

double SumSizeQty(TDM& dm)
{
    return dm.print.dsPrintItem ? SumSizeQty(dm, *dm.print.dsPrintItem) : 0;
}

void UpdateRowTotal(TDM& dm, db::Dataset& ds)
{
    // A form without a quantity field has nothing to total into.
    if (dm.form.QtyField.isEmpty())
        return;
    // The total is the program's own figure: it is written even where the
    // grid keeps the user from typing into the quantity.
    ds.setValue(dm.form.QtyField, SumSizeQty(dm, ds), true);
}

void ApplySizeType(TDM& dm, bool show, db::Dataset& ds, const QString& typeNO)
{
    if (ds.state() == db::DatasetState::Edit || ds.state() == db::DatasetState::Insert) {
        try {
            ds.post();
        } catch (...) {
            return;
        }
    }
    if (!show) {
        for (const auto& s : SizeList(dm)) {
            if (ds.hasField(s.first))
                ds.field(s.first).visible = false;
        }
        return;
    }
    if (typeNO.isEmpty())
        return;
    const auto& sizes = SizeList(dm, true);
    const QVariantMap row = sizeTypeRow(dm, typeNO);
    for (const auto& s : sizes) {
        if (!ds.hasField(s.first))
            continue;
        db::FieldDef& f = ds.field(s.first);
        const QString label = detail::column(row, s.first).toString();
        if (label.isEmpty()) {
            f.visible = false;
            continue;
        }
        f.displayLabel = label;
        f.visible = true;
        // Two Chinese characters need one more place in the narrow columns.
        f.displayWidth = (gbkLength(label) >= 4 && dm.SizeColumnWidth <= 4) ? dm.SizeColumnWidth + 1 : dm.SizeColumnWidth;
    }
}

void SetSizeFooters(TDM& dm, GridModel& grid)
{
    if (!grid.dataset)
        return;
    for (const auto& s : SizeList(dm)) {
        if (!grid.dataset->field(s.first).visible)
            continue;
        if (GridColumn* c = grid.column(s.first))
            c->sumFooter = true;
    }
}

QString ShowUsedSizeColumns(TDM& dm, bool showAll, GridModel& grid, bool forPrint)
{
    QString list;
    // Every call starts the print list afresh, so a display call after a
    // print leaves no stale sizes for the next print by field.
    dm.print.PrintSizeList.clear();
    // Sizes switched off throughout: the columns stay as the window set them.
    if (!grid.dataset || dm.sys.isNoUseSize)
        return list;
    for (const auto& s : SizeList(dm)) {
        const db::FieldDef& f = grid.dataset->field(s.first);
        bool used = false;
        if (f.visible) {
            if (showAll) {
                used = true;
            } else {
                const QString footer = grid.footerText(s.first);
                used = !footer.isEmpty() && footer != QLatin1String("0");
            }
        }
        if (forPrint) {
            if (used)
                list += s.first + QLatin1Char('/') + f.label() + QLatin1Char('/') + QString::number(f.displayWidth * 7)
                    + QStringLiteral("/,");
        } else if (GridColumn* c = grid.column(s.first)) {
            c->visible = used;
        }
    }
    if (forPrint)
        dm.print.PrintSizeList = list;
    return list;
}

QString GetDefaultSizeType(TDM& dm)
{
    db::Connection& c = dm.conn();
    // NULL flags count as off on both back ends (PostgreSQL sorts NULL first
    // when descending).
    const QVariant v = c.scalar(QStringLiteral("SELECT TypeNO FROM SizeDefine ORDER BY COALESCE(IsSign, 0) DESC, TypeNO")
                                + c.dialect().limit(1));
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

bool CheckDigitsOnly(QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            text = QString(c);
            return false;
        }
    }
    return true;
}

QString DefaultSizeSetting(TDM& dm, const QString& value, bool write)
{
    db::IniFile ini(SettingFile(dm.AppPath));
    if (write) {
        ini.writeString(UserSettingSection, QStringLiteral("DefaultSize"), value);
        return {};
    }
    return ini.readString(UserSettingSection, QStringLiteral("DefaultSize"), QStringLiteral("38"));
}

QString FindSizeNOByLabel(TDM& dm, const QString& typeNO, const QString& label)
{
    if (label.trimmed().isEmpty())
        return {};
    db::Connection& c = dm.conn();
    QSqlQuery q = typeNO.isEmpty()
        ? c.query(QStringLiteral("SELECT * FROM SizeDefine ORDER BY ID") + c.dialect().limit(1))
        : c.query(QStringLiteral("SELECT * FROM SizeDefine WHERE TypeNO = :t") + c.dialect().limit(1),
                  { { QStringLiteral("t"), typeNO } });
    if (!q.next())
        return {};
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) {
        const QString name = rec.fieldName(i);
        if (!name.contains(QLatin1String("size"), Qt::CaseInsensitive) || q.value(i).toString() != label)
            continue;
        // The column as the size list spells it (PostgreSQL reports lower case).
        for (const auto& s : SizeList(dm)) {
            if (s.first.compare(name, Qt::CaseInsensitive) == 0)
                return s.first;
        }
        const QString canonical = db::SchemaRegistry::instance().canonicalName(name);
        return canonical.isEmpty() ? name : canonical;
    }
    return {};
}

QString FirstSizeNOOfType(TDM& dm, const QString& typeNO)
{
    const QVariantMap row = sizeTypeRow(dm, typeNO);
    if (row.isEmpty())
        return {};
    const auto rows = dm.conn().rows(QStringLiteral("SELECT SizeNO FROM Size ORDER BY NO"));
    for (const QVariantMap& r : rows) {
        const QString sizeNo = detail::column(r, QStringLiteral("SizeNO")).toString().trimmed();
        if (!detail::column(row, sizeNo).toString().isEmpty())
            return sizeNo;
    }
    return {};
}

bool ApplyAssortment(TDM& dm, db::Dataset& ds, bool add, const QString& digits, const QString& startSizeNO,
                     double multiplier)
{
    for (QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool started = startSizeNO.isEmpty();
    int i = 0;
    bool hasTotal = false;
    {
        // The total stays 0 while the sizes are written and is computed once
        // afterwards, also when the digits run past the last size.
        TotalSuspended suspended(dm);
        for (const auto& s : SizeList(dm)) {
            if (!started && s.first.compare(startSizeNO, Qt::CaseInsensitive) == 0)
                started = true;
            if (started && i < digits.size()) {
                const double value = digits.at(i).digitValue() * multiplier;
                ds.setValue(s.first, add ? detail::toDouble(ds.value(s.first)) + value : value);
                ++i;
            } else if (!add) {
                ds.setValue(s.first, 0.0);
            }
            if (ds.field(s.first).onChange)
                hasTotal = true;
        }
    }
    if (hasTotal)
        UpdateRowTotal(dm, ds);
    return true;
}

bool ApplyAssortment(TDM& dm, bool add, const QString& digits, const QString& startSizeNO, double multiplier)
{
    return dm.print.dsPrintItem && ApplyAssortment(dm, *dm.print.dsPrintItem, add, digits, startSizeNO, multiplier);
}

} // namespace core
