#pragma once
// A table model over a db::Dataset: one model column per dataset field, one
// row per visible row. The dataset stays the owner of the data and of the
// cursor; the model follows it through DatasetObserver and tells the grid
// where the cursor went (currentRowChanged), and the grid moves the cursor
// with moveTo() when the user picks another row.
//
// Handlers of the dataset may refuse a move or an edit (db::Abort, DbError);
// the model catches them at the Qt boundary: Abort quietly, anything else
// through the error handler (by default an error box of the data module's
// prompter).

#include "db/Dataset.h"
#include "framework/FormTypes.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <functional>

namespace framework {

class DatasetModel : public QAbstractTableModel, public db::DatasetObserver {
    Q_OBJECT
public:
    // Changed rows whose changes are not yet saved are drawn in this colour;
    // where the window says so, added rows in blue and deleted ones struck
    // through in red.
    static QColor modifiedColor() { return QColor(198, 0, 198); }
    static QColor addedColor() { return QColor(Qt::blue); }
    static QColor deletedColor() { return QColor(255, 60, 60); }

    explicit DatasetModel(db::Dataset* dataset = nullptr, QObject* parent = nullptr);
    ~DatasetModel() override;

    void setDataset(db::Dataset* dataset);
    db::Dataset* dataset() const { return m_ds; }

    QString fieldName(int column) const;
    int columnOf(const QString& field) const;   // -1 when the dataset has no such field
    const db::FieldDef* fieldDef(int column) const;

    // The whole grid read-only (audited bills, missing rights).
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }
    // A column read-only beyond its field's own setting.
    void setColumnReadOnly(const QString& field, bool on);
    bool columnEditable(int column) const;
    // The column takes typing once the grid does (the grid's own read-only
    // state left aside).
    bool columnWritable(int column) const;

    // A background colour per visible row (invalid colour: the normal one).
    // It is drawn over the column's tint (db::FieldDef::background).
    void setRowBackground(std::function<QColor(int row)> colour) { m_rowBackground = std::move(colour); }
    void setPendingRows(PendingRows look);
    PendingRows pendingRows() const { return m_pendingRows; }
    // A tint of a field (0xRRGGBB) as a colour; invalid for none.
    static QColor tintColor(int rgb) { return rgb < 0 ? QColor() : QColor(QRgb(rgb)); }
    // Repaints every cell (after what decides colours changed elsewhere).
    void refreshAll();

    // Title texts carry the sort marks (▲ ascending, ▼ descending).
    void setSortMarks(const QHash<QString, bool>& descendingByField);
    // What a column's title tells the clerk who rests the mouse on it, by
    // field; a title without one tells nothing (never the field's name).
    void setTitleHints(const QHash<QString, QString>& hintByField);

    // Moves the dataset cursor to a visible row; false when a handler refused
    // (a pending edit that could not be posted) and the cursor stayed.
    bool moveTo(int row);
    // Runs a dataset operation, catching what its handlers throw; false when it failed.
    bool guard(const std::function<void()>& operation);
    using ErrorHandler = std::function<void(const QString& message)>;
    void setErrorHandler(ErrorHandler h) { m_onError = std::move(h); }

    // Text typed into a cell as the field's value: empty is null; numbers and
    // dates must parse (ok false otherwise).
    static QVariant valueFromText(db::FieldType type, const QString& text, bool* ok);
    // The refusal of text that is no value of the field captioned caption
    // (a colon at its end left out).
    static QString invalidValue(const QString& text, const QString& caption);
    // The refusal of a number too large for a number field (caption names
    // the field in it); empty when the value fits. Every number is held as a
    // double, which counts each unit of its last decimal exactly only up to
    // 2^53: a value may have at most 12 digits in all, those before the point
    // and the decimals the field shows (its display format), so that footers
    // and bill totals over thousands of such values still add up exactly.
    // A numeric(p,s) column holds p-s >= 12 integer digits in this schema.
    // A value as an editor shows it for typing: a number with the decimals
    // its field shows, rounded as the grid shows it (db::figureAtPlaces),
    // or in plain digits (never an exponent).
    static QString editText(const db::FieldDef& field, const QVariant& value);
    // How many edits or steps this model has refused so far (each with its
    // message): the grid keeps the cursor on a cell whose value was refused.
    int refusals() const { return m_refusals; }
    static QString tooLargeNumber(const db::FieldDef& field, const QVariant& value, const QString& caption);

    // Rows read so far; a dataset read in pages gives the grid the next page
    // as it scrolls to the end.
    int rowCount(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void currentRowChanged(int row);   // the dataset cursor moved (-1: no row)
    void stateChanged();               // the dataset's editing state changed
    void opened();                     // the dataset opened and its after-open step ran

protected:
    void datasetReset() override;
    void datasetRowChanged(int row) override;
    void datasetRowInserted(int row) override;
    void datasetRowsFetched(int first, int count) override;
    void datasetRowRemoved(int row) override;
    void datasetCursorMoved(int row) override;
    void datasetStateChanged() override;
    void datasetOpened() override { Q_EMIT opened(); }

private:
    void reportError(const QString& message);
    int m_refusals = 0;

    db::Dataset* m_ds = nullptr;
    bool m_readOnly = false;
    QSet<QString> m_readOnlyColumns;      // lower-case field names
    QHash<QString, bool> m_sortMarks;     // lower-case field name -> descending
    QHash<QString, QString> m_titleHints; // lower-case field name -> hint
    ErrorHandler m_onError;
    std::function<QColor(int)> m_rowBackground;
    PendingRows m_pendingRows = PendingRows::Changed;
    bool m_fetchFailed = false;
};

} // namespace framework
