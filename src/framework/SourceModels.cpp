#include "framework/SourceModels.h"

#include "core/Captions.h"
#include "core/DataModule.h"
#include "core/ServiceUtil.h"
#include "db/NumberList.h"
#include "framework/GetGoods.h"

#include <QHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <tuple>

namespace framework {

namespace {

const QString kModel = QStringLiteral("ProductNO");
const QString kMaterial = QStringLiteral("GoodsNO");

QString modelCaption(core::TDM& dm)
{
    return core::GetProductFieldCaption(dm, kModel, QStringLiteral("型号"));
}

bool byMaterial(const SourceModel& s)
{
    return s.kept == SourceModel::Kept::Material;
}

bool isMaterialField(const QString& field)
{
    for (const char* f : { "GoodsNO", "GoodsNO_BM", "GoodsName" })
        if (field.compare(QLatin1String(f), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void tellKept(core::TDM& dm, const QString& noun, const QString& caption)
{
    dm.prompt().message(QStringLiteral("选取的%1明细行不能修改[%2]！").arg(noun, caption), QStringLiteral("提示"),
                        core::Icon::Information, core::Ok, core::Ok);
}

// The source lines the current row is tied to through s: those its total
// column names, else the one of its id column; none when onlyField says
// the column names no line of this table.
QList<qint64> tiedLines(const SourceModel& s, const db::Dataset& lines)
{
    if (!s.totalColumn.isEmpty() && s.totalIds && lines.hasField(s.totalColumn)) {
        const QList<qint64> ids = s.totalIds(lines.asString(s.totalColumn));
        if (!ids.isEmpty())
            return ids;
    }
    if (s.column.isEmpty() || !lines.hasField(s.column))
        return {};
    if (!s.onlyField.isEmpty() && s.takes && lines.hasField(s.onlyField) && !s.takes(lines.value(s.onlyField)))
        return {};
    const qint64 id = lines.value(s.column).toLongLong();
    return id == 0 ? QList<qint64>() : QList<qint64>{ id };
}

// The row still names the source lines it was read with.
bool linkAsRead(const SourceModel& s, const db::Dataset& lines)
{
    if (!s.column.isEmpty() && lines.hasField(s.column) && lines.oldValue(s.column).toLongLong() != lines.value(s.column).toLongLong())
        return false;
    return s.totalColumn.isEmpty() || !lines.hasField(s.totalColumn)
           || lines.oldValue(s.totalColumn).toString().trimmed() == lines.asString(s.totalColumn).trimmed();
}

// s ties lines to source lines by model through its id column.
bool keptByModel(const SourceModel& s, const db::Dataset& lines)
{
    return !byMaterial(s) && !s.column.isEmpty() && lines.hasField(s.column);
}

// The source line of s that a line names by model, its values read through
// valueOf; 0: none (onlyField says the column names no line of s's table).
qint64 modelLine(const SourceModel& s, const db::Dataset& lines, const std::function<QVariant(const QString&)>& valueOf)
{
    if (!keptByModel(s, lines))
        return 0;
    if (!s.onlyField.isEmpty() && s.takes && lines.hasField(s.onlyField) && !s.takes(valueOf(s.onlyField)))
        return 0;
    return valueOf(s.column).toLongLong();
}

// The source that decides a line's model: the first of sources that names a
// source line for it, the nearest one. A line output from a production line
// names that line's order line too, but it made what the production line
// says; the order line's model may have changed since, or differed in a line
// stored long ago, and has no say.
int nearestModelSource(const QList<SourceModel>& sources, const db::Dataset& lines,
                       const std::function<QVariant(const QString&)>& valueOf, qint64* id = nullptr)
{
    for (int i = 0; i < sources.size(); ++i)
        if (const qint64 line = modelLine(sources.at(i), lines, valueOf); line != 0) {
            if (id)
                *id = line;
            return i;
        }
    return -1;
}

// A source line as its lines are held to it: its model, its product and
// that product's model (empty, 0 without one).
struct SourceLine {
    QString model;
    qint64 product = 0;
    QString productModel;
};

// Per source line of s that still exists.
QHash<qint64, SourceLine> sourceLines(core::TDM& dm, const SourceModel& s, const QList<qint64>& ids)
{
    core::detail::checkIdentifier(s.table);
    core::detail::checkIdentifier(s.key);
    QHash<qint64, SourceLine> lines;
    QSqlQuery q = dm.conn().query(QStringLiteral("SELECT s.%1, s.ProductNO, s.P_ID, p.ProductNO FROM %2 s"
                                                 " LEFT OUTER JOIN Product p ON p.ID = s.P_ID WHERE s.%1 IN (%3)")
                                      .arg(s.key, s.table, db::NumberList(ids)));
    while (q.next())
        lines.insert(q.value(0).toLongLong(),
                     SourceLine{ q.value(1).toString().trimmed(), q.value(2).toLongLong(), q.value(3).toString().trimmed() });
    return lines;
}

// A line of the source line may read its model or its product's: the order
// line 'A100-窄' of product A100 is either.
bool modelOfSource(const SourceLine& source, const QString& model)
{
    return model == source.model || (!source.productModel.isEmpty() && model == source.productModel);
}

const QString kProduct = QStringLiteral("P_ID");

// The product the current row of lines, held to source line source (the
// one it was read with: asRead), carries for the model it shows: the one it
// was stored with while it shows the model it was stored with; else the
// source line's, for a model of that line. None (0) where neither holds: a
// source line without a product, or one whose model the row no longer
// shows (the save refuses that row).
qint64 heldProduct(const db::Dataset& lines, const SourceLine& source, bool asRead)
{
    const QString model = lines.asString(kModel).trimmed();
    if (asRead && lines.oldValue(kModel).toString().trimmed() == model)
        if (const qint64 stored = lines.oldValue(kProduct).toLongLong(); stored != 0)
            return stored;
    return modelOfSource(source, model) ? source.product : 0;
}

// The texts a line carries of its product, beside its model.
const char* const kProductTexts[] = { "Type", "Spec", "Materials", "CaiJiao", "Unit" };

// The current row of lines takes the texts of its product that source line
// id of s holds (those both carry), quietly: the clerk typed nothing.
void takeSourceTexts(core::TDM& dm, const SourceModel& s, qint64 id, db::Dataset& lines)
{
    core::detail::checkIdentifier(s.table);
    core::detail::checkIdentifier(s.key);
    QSqlQuery q = dm.conn().query(QStringLiteral("SELECT * FROM %1 WHERE %2 = :id").arg(s.table, s.key), { { QStringLiteral("id"), id } });
    if (!q.next())
        return;
    QList<QPair<int, QVariant>> texts;
    for (const char* name : kProductTexts) {
        const QString f = QLatin1String(name);
        const int at = q.record().indexOf(f);
        const int to = lines.fieldIndex(f);
        if (at >= 0 && to >= 0 && !(lines.value(to) == q.value(at) && lines.value(to).isNull() == q.value(at).isNull()))
            texts << qMakePair(to, q.value(at));
    }
    if (!texts.isEmpty())
        lines.setValuesQuietly(texts);
}

// Typed into a material cell of a line tied through s: see KeepSourceModel.
bool keepMaterial(core::TDM& dm, const SourceModel& s, db::Dataset& lines, const QString& field)
{
    const QList<qint64> ids = tiedLines(s, lines);
    if (ids.isEmpty())
        return false;
    if (field.compare(kMaterial, Qt::CaseInsensitive) == 0) {
        core::detail::checkIdentifier(s.table);
        core::detail::checkIdentifier(s.key);
        const int old = lines.oldValue(kMaterial).toInt();
        const QVariant kept = linkAsRead(s, lines) && old != 0
                                  ? QVariant(old)
                                  : dm.conn().scalar(QStringLiteral("SELECT GoodsNO FROM %1 WHERE %2 = :id").arg(s.table, s.key),
                                                     { { QStringLiteral("id"), ids.first() } });
        // A source line gone is the save's to refuse.
        if (kept.isNull() || kept.toInt() == lines.asInt(kMaterial))
            return false;
        lines.setValue(kMaterial, kept.toInt(), true);
    } else {
        const QVariant before = MaterialTextBefore(dm, lines, field);
        if (before.toString().trimmed() == lines.asString(field).trimmed())
            return false;
        lines.setValue(field, before, true);
    }
    tellKept(dm, s.noun, QStringLiteral("物料"));
    return true;
}

// Inside the save's transaction: see SourceModelRefusal.
QString materialRefusal(core::TDM& dm, const SourceModel& s, const db::Dataset& lines)
{
    const bool single = !s.column.isEmpty() && lines.hasField(s.column);
    const bool total = !s.totalColumn.isEmpty() && s.totalIds && lines.hasField(s.totalColumn);
    if (!single && !total)
        return {};
    core::detail::checkIdentifier(s.table);
    core::detail::checkIdentifier(s.key);
    const bool only = single && !s.onlyField.isEmpty() && s.takes && lines.hasField(s.onlyField);
    // The lines whose material or link the cache brings in: (material, source lines).
    QStringList columns{ kMaterial };
    if (single)
        columns << s.column;
    if (total)
        columns << s.totalColumn;
    if (only)
        columns << s.onlyField;
    QList<QPair<int, QList<qint64>>> given;
    for (int key = 0; key < columns.size() - (only ? 1 : 0); ++key) {
        QStringList fields = columns;
        fields.move(key, 0);
        for (const QVariantList& row : lines.valuesGiven(fields)) {
            auto value = [&](const QString& f) { return row.value(fields.indexOf(f)); };
            QList<qint64> ids;
            if (total)
                ids = s.totalIds(value(s.totalColumn).toString());
            if (ids.isEmpty() && single && (!only || s.takes(value(s.onlyField))) && value(s.column).toLongLong() != 0)
                ids << value(s.column).toLongLong();
            if (!ids.isEmpty())
                given << qMakePair(value(kMaterial).toInt(), ids);
        }
    }
    if (given.isEmpty())
        return {};
    QList<qint64> all;
    for (const auto& g : std::as_const(given))
        all << g.second;
    QHash<qint64, int> materials;   // source line: its material
    QSqlQuery q = dm.conn().query(QStringLiteral("SELECT %1, GoodsNO FROM %2 WHERE %1 IN (%3)").arg(s.key, s.table, db::NumberList(all)));
    while (q.next())
        materials.insert(q.value(0).toLongLong(), q.value(1).toInt());
    auto code = [&](int goodsNO) {
        const QString c = dm.conn()
                              .scalar(QStringLiteral("SELECT GoodsNO_BM FROM Goods WHERE GoodsNO = :n"), { { QStringLiteral("n"), goodsNO } })
                              .toString()
                              .trimmed();
        return c.isEmpty() ? QString::number(goodsNO) : c;
    };
    for (const auto& [material, ids] : std::as_const(given))
        for (qint64 id : ids) {
            const auto it = materials.constFind(id);
            // A source line gone is the source check's to refuse.
            if (it == materials.cend() || it.value() == material)
                continue;
            return QStringLiteral("选取的%1明细行不能修改[物料]：“%2”应为“%3”，请改回后再保存！").arg(s.noun, code(material), code(it.value()));
        }
    return {};
}

// The current row of lines held to its nearest source line (see
// KeepSourceModel): a model the save would refuse goes back, the clerk told
// where told; product: the row takes the product the source line gives it
// as well (see TakeSourceModel). False for an untied row, or one whose
// source line is gone.
bool keepModel(core::TDM& dm, const QList<SourceModel>& sources, db::Dataset& lines, bool told, bool product)
{
    qint64 id = 0;
    const int nearest = nearestModelSource(sources, lines, [&lines](const QString& f) { return lines.value(f); }, &id);
    if (nearest < 0)
        return false;
    const SourceModel& s = sources.at(nearest);
    const QString typed = lines.asString(kModel).trimmed();
    // The row still names the source line it was read with: the model it
    // was stored with is the save's as well.
    const bool asRead = lines.oldValue(s.column).toLongLong() == id;
    const bool stored = asRead && lines.oldValue(kModel).toString().trimmed() == typed;
    if (stored && !product)
        return true;
    const auto found = sourceLines(dm, s, { id });
    const auto it = found.constFind(id);
    // A source line gone is the save's to refuse.
    if (it == found.cend())
        return false;
    const bool putBack = !stored && !modelOfSource(*it, typed);
    if (putBack) {
        const QVariant before = lines.oldValue(kModel);
        lines.setValue(kModel, asRead && !before.isNull() ? before : QVariant(it->model), true);
        if (told)
            tellKept(dm, s.noun, modelCaption(dm));
    }
    const int pid = lines.fieldIndex(kProduct);
    bool otherProduct = false;
    if (product && pid >= 0) {
        // A product that came with a model the row no longer shows is not
        // its product: without one of the source line's, the row has none.
        const qint64 held = heldProduct(lines, *it, asRead);
        if (held != 0 || putBack)
            if (lines.value(pid).toLongLong() != held) {
                lines.setValueQuietly(pid, held == 0 ? QVariant() : QVariant(held));
                otherProduct = true;
            }
    }
    // A copy that takes another model or product than the line it copied
    // takes the source line's texts of it as well: 规格 标准 never stays
    // beside the 加宽 the source line was given since.
    if (product && (putBack || otherProduct))
        takeSourceTexts(dm, s, id, lines);
    return true;
}

} // namespace

bool TellSourceMaterialKept(core::TDM& dm, const QList<SourceModel>& sources, const db::Dataset& lines)
{
    for (const SourceModel& s : sources)
        if (byMaterial(s) && !tiedLines(s, lines).isEmpty()) {
            tellKept(dm, s.noun, QStringLiteral("物料"));
            return true;
        }
    return false;
}

bool KeepSourceModel(core::TDM& dm, const QList<SourceModel>& sources, db::Dataset& lines, const QString& field)
{
    if (isMaterialField(field) && lines.hasField(kMaterial))
        for (const SourceModel& s : sources)
            if (byMaterial(s) && keepMaterial(dm, s, lines, field))
                return true;
    if (field.compare(kModel, Qt::CaseInsensitive) != 0 || !lines.hasField(kModel))
        return false;
    return keepModel(dm, sources, lines, true, false);
}

void TakeSourceModel(core::TDM& dm, const QList<SourceModel>& sources, db::Dataset& lines)
{
    if (lines.hasField(kModel))
        keepModel(dm, sources, lines, false, true);
}

std::optional<int> HeldSourceProduct(core::TDM& dm, const QList<SourceModel>& sources, const db::Dataset& lines)
{
    if (!lines.hasField(kModel) || !lines.hasField(kProduct))
        return std::nullopt;
    qint64 id = 0;
    const int nearest = nearestModelSource(sources, lines, [&lines](const QString& f) { return lines.value(f); }, &id);
    if (nearest < 0)
        return std::nullopt;
    const SourceModel& s = sources.at(nearest);
    const auto found = sourceLines(dm, s, { id });
    const auto it = found.constFind(id);
    // A source line gone is the save's to refuse.
    if (it == found.cend())
        return std::nullopt;
    const QString model = lines.asString(kModel).trimmed();
    const bool asRead = lines.oldValue(s.column).toLongLong() == id;
    // A model the save refuses (the source line reads another since the
    // row took it): the row keeps what it has, for the save to name.
    if (!(asRead && lines.oldValue(kModel).toString().trimmed() == model) && !modelOfSource(*it, model))
        return 0;
    // A source line without a product (stored before lines were linked)
    // gives none: the row is linked by its texts as a typed one.
    if (const qint64 held = heldProduct(lines, *it, asRead); held != 0)
        return int(held);
    return std::nullopt;
}

QString SourceModelRefusal(core::TDM& dm, const QList<SourceModel>& sources, const db::Dataset& lines)
{
    if (!lines.active())
        return {};
    for (const SourceModel& s : sources)
        if (byMaterial(s) && s.refusedAtSave && lines.hasField(kMaterial))
            if (const QString refusal = materialRefusal(dm, s, lines); !refusal.isEmpty())
                return refusal;
    if (!lines.hasField(kModel))
        return {};
    for (int i = 0; i < sources.size(); ++i) {
        const SourceModel& s = sources.at(i);
        if (!keptByModel(s, lines))
            continue;
        // The model and what names the source lines of s and of the sources
        // ahead of it: a line one of those names is held to that one.
        QStringList fields{ kModel };
        for (int j = 0; j <= i; ++j) {
            const SourceModel& ahead = sources.at(j);
            if (!keptByModel(ahead, lines))
                continue;
            fields << ahead.column;
            if (!ahead.onlyField.isEmpty() && ahead.takes && lines.hasField(ahead.onlyField))
                fields << ahead.onlyField;
        }
        fields.removeDuplicates();
        const int productAt = lines.hasField(kProduct) ? int(fields.size()) : -1;
        if (productAt >= 0)
            fields << kProduct;
        // Only the lines whose model the cache brings in: (source line, model, product).
        QList<std::tuple<qint64, QString, qint64>> given;
        for (const QVariantList& row : lines.valuesGiven(fields)) {
            qint64 id = 0;
            const auto valueOf = [&fields, &row](const QString& f) { return row.value(fields.indexOf(f)); };
            if (nearestModelSource(sources, lines, valueOf, &id) == i)
                given << std::tuple{ id, row.value(0).toString().trimmed(), productAt >= 0 ? row.value(productAt).toLongLong() : 0 };
        }
        if (given.isEmpty())
            continue;
        QList<qint64> ids;
        for (const auto& g : std::as_const(given))
            ids << std::get<0>(g);
        const auto found = sourceLines(dm, s, ids);
        for (const auto& [id, model, product] : std::as_const(given)) {
            const auto it = found.constFind(id);
            // A source line gone is the source check's to refuse.
            if (it == found.cend())
                continue;
            if (modelOfSource(*it, model)) {
                // The model is still the source line's, but the line was
                // given another product since the pick (another of the
                // model's products): the row would be stored with the old one.
                if (product != 0 && it->product != 0 && product != it->product)
                    return QStringLiteral("选取的%1明细行已改为另一产品（[%2]“%3”），请重新选取后再保存！")
                        .arg(s.noun, modelCaption(dm), it->model);
                continue;
            }
            // The row came with the source line's product, and the source
            // line has another since (another workstation changed its
            // model): nobody typed the model, the source line moved.
            if (product != 0 && product != it->product)
                return QStringLiteral("选取的%1明细行的[%2]已改为“%3”，本行仍为“%4”，请重新选取后再保存！")
                    .arg(s.noun, modelCaption(dm), it->model, model);
            return QStringLiteral("选取的%1明细行不能修改[%2]：“%3”应为“%4”，请改回后再保存！")
                .arg(s.noun, modelCaption(dm), model, it->model);
        }
    }
    return {};
}

} // namespace framework
