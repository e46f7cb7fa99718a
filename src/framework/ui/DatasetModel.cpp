/*
 * Presents a dataset to Qt views as a flat table: cells are read from the dataset on demand, and
 * edits are written back to it. As an observer of that dataset, the model turns its notices of
 * changed rows, cursor and state into the signals views listen for. An edit is parsed from text,
 * checked against pick list and size limit, and written after the cursor has been moved to the
 * edited row, because dataset writes go to the current row. Dataset operations that may throw run
 * through one wrapper, which turns exceptions into a reported message and a false result.
 */
#include "framework/ui/DatasetModel.h"

#include "core/DataModule.h"
#include "db/FigureText.h"
#include "db/NumberList.h"

#include <QDateTime>
#include <QFont>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace framework {

DatasetModel::DatasetModel(db::Dataset* dataset, QObject* parent) : QAbstractTableModel(parent)
{
    setDataset(dataset);
}

DatasetModel::~DatasetModel()
{
    // Deregisters first, so that the dataset does not notify a destroyed model.
    if (m_ds)
        m_ds->removeObserver(this);
}

// Passing null detaches the model, which then has no rows or columns. The observer registration
// moves from the old dataset to the new one inside the model reset, so views drop their indexes
// and re-read the sizes afterwards.
void DatasetModel::setDataset(db::Dataset* dataset)
{
    if (dataset == m_ds)
        return;
    beginResetModel();
    if (m_ds)
        m_ds->removeObserver(this);
    m_ds = dataset;
    if (m_ds)
        m_ds->addObserver(this);
    endResetModel();
    // Sent after the reset has ended, when listeners can already look up the row; -1 means there
    // is no dataset.
    Q_EMIT currentRowChanged(m_ds ? m_ds->currentRow() : -1);
}

QString DatasetModel::fieldName(int column) const
{
    const db::FieldDef* f = fieldDef(column);
    return f ? f->name : QString();
}

int DatasetModel::columnOf(const QString& field) const
{
    return m_ds ? m_ds->fieldIndex(field) : -1;
}

// Returns null for a missing dataset or a column out of range, and callers rely on this as their
// bounds check. The pointer refers to the dataset's own definition, so it must not be deleted or
// kept across a change of dataset.
const db::FieldDef* DatasetModel::fieldDef(int column) const
{
    if (!m_ds || column < 0 || column >= m_ds->fieldCount())
        return nullptr;
    return &m_ds->fieldAt(column);
}

void DatasetModel::setReadOnly(bool on)
{
    if (on == m_readOnly)
        return;
    m_readOnly = on;
    refreshAll();
}

// Names are stored in lower case to match the lookup in columnWritable, so "Price" and "PRICE"
// mean the same column.
void DatasetModel::setColumnReadOnly(const QString& field, bool on)
{
    if (on)
        m_readOnlyColumns.insert(field.toLower());
    else
        m_readOnlyColumns.remove(field.toLower());
}

// Adds the model-wide read-only switch to the column's own rule; columnWritable answers for the
// column alone, whatever that switch says.
bool DatasetModel::columnEditable(int column) const
{
    return !m_readOnly && columnWritable(column);
}

bool DatasetModel::columnWritable(int column) const
{
    const db::FieldDef* f = fieldDef(column);
    return f && !f->readOnly && f->kind == db::FieldKind::Data && !m_readOnlyColumns.contains(f->name.toLower());
}

void DatasetModel::refreshAll()
{
    // With no rows or columns the last index would be built from -1 and be invalid, so nothing is
    // sent.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void DatasetModel::setPendingRows(PendingRows look)
{
    if (look == m_pendingRows)
        return;
    m_pendingRows = look;
    refreshAll();
}

// Replaces all earlier marks. True stands for descending, and fields not in the hash lose their
// arrow.
void DatasetModel::setSortMarks(const QHash<QString, bool>& descendingByField)
{
    m_sortMarks.clear();
    for (auto it = descendingByField.cbegin(); it != descendingByField.cend(); ++it)
        m_sortMarks.insert(it.key().toLower(), it.value());
    if (columnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DatasetModel::setTitleHints(const QHash<QString, QString>& hintByField)
{
    m_titleHints.clear();
    for (auto it = hintByField.cbegin(); it != hintByField.cend(); ++it)
        m_titleHints.insert(it.key().toLower(), it.value());
}

// The refusal is counted before it is delivered, so the count rises whichever way the message goes
// out: to the handler if one is set, else to the application's prompter, else to the log.
void DatasetModel::reportError(const QString& message)
{
    ++m_refusals;
    if (m_onError) {
        m_onError(message);
        return;
    }
    if (core::Prompter* p = core::TDM::instance().prompter)
        p->error(message);
    else
        qWarning() << message;
}

// Returns true if the operation ran to its end. db::Abort counts as a silent cancel: the result is
// false but no message appears, while other caught exceptions are reported here, so callers need
// not report them again.
bool DatasetModel::guard(const std::function<void()>& operation)
{
    try {
        operation();
        return true;
    } catch (const db::Abort&) {
        return false;
    } catch (const db::DbError& e) {
        reportError(e.message());
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

// Rows here count from 0 and record numbers from 1, so row 4 becomes setRecNo(5). Only rows
// already fetched can be reached. The closing comparison also yields false when the dataset raised
// no error but ended up on another row.
bool DatasetModel::moveTo(int row)
{
    if (!m_ds || !m_ds->active() || row < 0 || row >= m_ds->fetchedCount())
        return false;
    if (m_ds->currentRow() == row)
        return true;
    const bool ok = guard([&] { m_ds->setRecNo(row + 1); });
    if (!ok)   // the grid shows the row the dataset kept
        Q_EMIT currentRowChanged(m_ds->currentRow());
    return ok && m_ds->currentRow() == row;
}

// Empty input is valid and gives a null value with ok left true; ok turns false only for text that
// cannot be read as the type. Surrounding blanks are ignored for numbers and dates, but plain text
// keeps them as typed.
QVariant DatasetModel::valueFromText(db::FieldType type, const QString& text, bool* ok)
{
    *ok = true;
    const QString t = text.trimmed();
    switch (type) {
    case db::FieldType::Integer:
    case db::FieldType::Bool: {
        if (t.isEmpty())
            return {};
        // Fractions and values beyond 64 bits fail here, so "1.5" is refused rather than cut to 1.
        const qlonglong v = t.toLongLong(ok);
        return *ok ? QVariant(v) : QVariant();
    }
    case db::FieldType::Float: {
        if (t.isEmpty())
            return {};
        double v = 0;
        *ok = db::ParseNumber(t, &v);
        return *ok ? QVariant(v) : QVariant();
    }
    case db::FieldType::DateTime: {
        if (t.isEmpty())
            return {};
        // The first matching format wins. "2024-3-5" fails the two-digit forms and is taken by
        // "yyyy-M-d"; a date without a time becomes midnight.
        for (const char* f : { "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d" }) {
            QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
            if (dt.isValid())
                return dt;
        }
        *ok = false;
        return {};
    }
    default:
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
}

namespace {

// Decimals a display format shows: "0.00", "#,##0.00", "#.#" (the positive
// section); none for "#" or no format.
int shownDecimals(const QString& format)
{
    return db::maskDecimals(format);
}

} // namespace

QString DatasetModel::editText(const db::FieldDef& field, const QVariant& value)
{
    if (value.isNull())
        return {};
    if (field.type != db::FieldType::Float)
        return value.toString();
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return value.toString();
    // A display format fixes the number of decimals, so the text may be rounded; callers needing
    // the held value must clear the format first.
    if (!field.displayFormat.trimmed().isEmpty())
        return db::figureAtPlaces(d, shownDecimals(field.displayFormat));
    // Plain digits, never an exponent, without trailing zeros.
    QString text = QString::number(d, 'f', std::max(0, 15 - int(std::floor(std::log10(std::max(std::abs(d), 1.0)))) - 1));
    // The text carries about 15 significant digits: 1234.5 gets 15 - 3 - 1 = 11 decimals and is
    // then trimmed back to "1234.5". Zeros are cut only behind a decimal point, as otherwise
    // 100000000000000 would shrink to "1". A tiny negative value can end as "-0", which is
    // returned as "0".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString DatasetModel::invalidValue(const QString& text, const QString& caption)
{
    QString name = caption.trimmed();
    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':')))
        name.chop(1);
    // Both arguments go into a single arg call, so a "%2" in the typed text is not itself
    // replaced.
    return QStringLiteral("“%1”不是%2的有效值。").arg(text, name.trimmed());
}

// Returns an empty string when the value is acceptable, otherwise the message to show. Twelve
// digits are shared between both sides of the decimal point: with "0.00", two go to decimals and
// ten remain, so 9999999999.99 passes and 10000000000 is refused. Null values and types other than
// Float are not limited.
QString DatasetModel::tooLargeNumber(const db::FieldDef& field, const QVariant& value, const QString& caption)
{
    constexpr int kDigits = 12;
    if (field.type != db::FieldType::Float || value.isNull())
        return {};
    const int integerDigits = std::max(1, kDigits - shownDecimals(field.displayFormat));
    if (std::abs(value.toDouble()) < std::pow(10.0, integerDigits))
        return {};
    QString name = caption.trimmed();
    while (name.endsWith(QChar(0xFF1A)) || name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return QStringLiteral("[%1]的数值太大，整数部分最多只能有%2位，请修正！").arg(name).arg(integerDigits);
}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent has no rows. The count covers fetched rows and
    // grows as further pages arrive.
    if (parent.isValid() || !m_ds || !m_ds->active())
        return 0;
    return m_ds->fetchedCount();
}

bool DatasetModel::canFetchMore(const QModelIndex& parent) const
{
    // After a failed read this stays false until datasetReset clears the flag, which keeps a view
    // from asking and failing over and over.
    return !parent.isValid() && m_ds && !m_fetchFailed && m_ds->canFetchMore();
}

void DatasetModel::fetchMore(const QModelIndex& parent)
{
    // A page that could not be read is reported once; the grid asks again
    // only after the dataset was opened or refreshed anew.
    if (canFetchMore(parent) && !guard([&] { m_ds->fetchMore(); }))
        m_fetchFailed = true;
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_ds)
        return 0;
    return m_ds->fieldCount();
}

static bool isNumeric(db::FieldType t)
{
    return t == db::FieldType::Integer || t == db::FieldType::Float;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    const db::FieldDef* f = fieldDef(index.column());
    // The row test goes through rowCount, which is 0 for an inactive dataset, so the code below
    // can use the dataset without further checks.
    if (!f || index.row() < 0 || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Booleans appear as a check box through CheckStateRole, so they give no text beside it.
        if (f->type == db::FieldType::Bool)
            return {};
        return m_ds->displayText(index.row(), index.column());
    case Qt::EditRole: {
        const QVariant v = m_ds->valueAt(index.row(), index.column());
        if (f->type == db::FieldType::DateTime || f->type == db::FieldType::Bool)
            return v;
        if (f->type == db::FieldType::Float && !v.isNull()) {
            // Typed over as it is held, in plain digits ("0.0000001", not "1e-07").
            db::FieldDef plain = *f;
            // With the format left in place, 1.2345 under "0.00" would open in the editor as 1.23,
            // and confirming it would lose the other digits.
            plain.displayFormat.clear();
            return editText(plain, v);
        }
        return v.isNull() ? QString() : v.toString();
    }
    case Qt::CheckStateRole:
        if (f->type != db::FieldType::Bool)
            return {};
        // A null converts to 0 and therefore shows as unchecked.
        return m_ds->valueAt(index.row(), index.column()).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    case Qt::ForegroundRole:
        // Modified rows are coloured in each mode, inserted ones in all but Changed, and deleted
        // ones only in Marked.
        switch (m_ds->updateStatusAt(index.row())) {
        case db::UpdateStatus::Modified:
            return modifiedColor();
        case db::UpdateStatus::Inserted:
            return m_pendingRows == PendingRows::Changed ? QVariant() : QVariant(addedColor());
        case db::UpdateStatus::Deleted:
            return m_pendingRows == PendingRows::Marked ? QVariant(deletedColor()) : QVariant();
        default:
            return {};
        }
    case Qt::FontRole: {
        const db::UpdateStatus status = m_ds->updateStatusAt(index.row());
        // Only Marked changes the font: pending rows are italic, and deleted ones are struck out
        // as well.
        if (m_pendingRows != PendingRows::Marked || status == db::UpdateStatus::Unmodified)
            return {};
        QFont font;
        font.setItalic(true);
        font.setStrikeOut(status == db::UpdateStatus::Deleted);
        return font;
    }
    case Qt::BackgroundRole: {
        // The row's own colour (a ticked row, a printed bill) over the column's tint.
        QColor c = m_rowBackground ? m_rowBackground(index.row()) : QColor();
        if (!c.isValid())
            c = tintColor(f->background);
        return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::TextAlignmentRole:
        return isNumeric(f->type) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                  : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

// Returns true when the cell holds the value afterwards, including when it already did. Refusals
// by the checks below are reported; a read-only column or an unsupported role returns false
// silently.
bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const db::FieldDef* f = fieldDef(index.column());
    if (!f || !columnEditable(index.column()))
        return false;
    QVariant v;
    if (role == Qt::CheckStateRole) {
        v = value.toInt() == Qt::Checked ? 1 : 0;
    } else if (role == Qt::EditRole) {
        // Text is parsed for the field's type, while an editor that delivers a typed value, such
        // as a date, has it taken as it is.
        if (value.typeId() == QMetaType::QString) {
            bool ok = true;
            v = valueFromText(f->type, value.toString(), &ok);
            if (!ok) {
                reportError(invalidValue(value.toString(), f->label()));
                return false;
            }
            // A closed pick list takes its own entries only. An emptied cell
            // waits for the save, which names what is missing, and so does a
            // value stored before the list was closed, left as it reads.
            if (f->pickListOnly && !v.isNull() && !f->pickList.contains(v.toString())
                && m_ds->valueAt(index.row(), index.column()).toString() != v.toString()) {
                reportError(db::PickListRefusal(*f, v.toString()));
                return false;
            }
        } else {
            v = value;
        }
    } else {
        return false;
    }
    // Checked before the cursor moves, so a refused figure leaves the dataset on its current row.
    const QString tooLarge = tooLargeNumber(*f, v, f->label());
    if (!tooLarge.isEmpty()) {
        reportError(tooLarge);
        return false;
    }
    // The figure is kept as typed: the field's display format only shows it.
    const QString name = f->name;
    // The reads and writes by field name below carry no row, so the cursor must be on the edited
    // row first. If the dataset will not move, the edit is dropped.
    if (!moveTo(index.row()))
        return false;
    // An unchanged value is not written again. Nullness is compared separately, so clearing a cell
    // still counts as a change where the two values compare equal.
    if (m_ds->value(name) == v && !(v.isNull() != m_ds->value(name).isNull()))
        return true;
    // A value the row computes from the one typed (an amount from quantity
    // and price) is held to the same limit: the edit that would make it too
    // large is undone, which computes it back, and refused naming it.
    QList<QVariant> before;
    // Taken after the move, so it describes the edited row. Fields of other types get an empty
    // placeholder, which keeps list positions equal to field indexes.
    for (int i = 0; i < m_ds->fieldCount(); ++i)
        before.append(m_ds->fieldAt(i).type == db::FieldType::Float ? m_ds->value(i) : QVariant());
    const QVariant old = m_ds->value(name);
    QString computed;
    const bool done = guard([&] {
        m_ds->setValue(name, v);
        for (int i = 0; i < m_ds->fieldCount() && computed.isEmpty(); ++i) {
            const db::FieldDef& g = m_ds->fieldAt(i);
            if (g.type != db::FieldType::Float || g.name.compare(name, Qt::CaseInsensitive) == 0)
                continue;
            const QVariant now = m_ds->value(i);
            // Only figures this edit changed are checked, so one that was already too large does
            // not block work on unrelated fields.
            if (now == before.at(i) && now.isNull() == before.at(i).isNull())
                continue;
            computed = tooLargeNumber(g, now, g.label());
        }
        // For example, quantity 5000000 at price 3000 gives an amount of 15000000000, above the
        // ten integer digits of "0.00", so the old quantity is written back. This stays inside the
        // guard because that write can fail too.
        if (!computed.isEmpty())
            m_ds->setValue(name, old);
    });
    // Tested before the guard's result, which is true when the old value was restored without an
    // exception although the edit was refused.
    if (!computed.isEmpty()) {
        reportError(computed);
        return false;
    }
    return done;
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    const db::FieldDef* f = fieldDef(index.column());
    if (!f)
        return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Booleans are checkable rather than editable, so a click toggles them through CheckStateRole
    // and no text editor opens.
    if (columnEditable(index.column()))
        fl |= f->type == db::FieldType::Bool ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return fl;
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const db::FieldDef* f = fieldDef(section);
        if (!f)
            return {};
        if (role == Qt::DisplayRole) {
            // "Section|Column" is a two-level title: the group above its column.
            QString label = f->label();
            label.replace(QLatin1Char('|'), QLatin1Char('\n'));
            const auto mark = m_sortMarks.constFind(f->name.toLower());
            if (mark == m_sortMarks.cend())
                return label;
            return label + (mark.value() ? QStringLiteral(" ▼") : QStringLiteral(" ▲"));
        }
        if (role == Qt::ToolTipRole) {
            const QString hint = m_titleHints.value(f->name.toLower());
            return hint.isEmpty() ? QVariant() : QVariant(hint);
        }
        return {};
    }
    // Row indicator: the current row, with its editing state.
    if (role == Qt::DisplayRole && m_ds && section == m_ds->currentRow()) {
        switch (m_ds->state()) {
        case db::DatasetState::Insert:
            return QStringLiteral("*");
        case db::DatasetState::Edit:
            return QStringLiteral("I");
        default:
            return QStringLiteral("▶");
        }
    }
    // Other rows get empty text, where Qt's default header would show row numbers.
    if (role == Qt::DisplayRole)
        return QString();
    return {};
}

void DatasetModel::datasetReset()
{
    // Cleared before the reset, because views may ask for more rows as soon as it ends.
    m_fetchFailed = false;
    beginResetModel();
    endResetModel();
    Q_EMIT currentRowChanged(m_ds ? m_ds->currentRow() : -1);
}

void DatasetModel::datasetRowChanged(int row)
{
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void DatasetModel::datasetRowInserted(int row)
{
    // Begin and end follow each other directly because the dataset, not the model, holds the rows.
    beginInsertRows({}, row, row);
    endInsertRows();
}

void DatasetModel::datasetRowsFetched(int first, int count)
{
    // The last row is inclusive: first 100 and count 50 announce rows 100 to 149. The count must
    // be at least 1.
    beginInsertRows({}, first, first + count - 1);
    endInsertRows();
}

void DatasetModel::datasetRowRemoved(int)
{
    // The dataset has already dropped the row; a reset keeps the views'
    // bookkeeping sound where a late removal notice would not.
    beginResetModel();
    endResetModel();
}

void DatasetModel::datasetCursorMoved(int row)
{
    // The notice names only the new row, so the whole row header is refreshed to clear the old
    // marker too.
    if (rowCount() > 0)
        Q_EMIT headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    Q_EMIT currentRowChanged(row);
}

void DatasetModel::datasetStateChanged()
{
    // The current row's sign in the header depends on the state, so it has to be redrawn even
    // though the cursor stayed put.
    if (rowCount() > 0)
        Q_EMIT headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
    Q_EMIT stateChanged();
}

} // namespace framework
