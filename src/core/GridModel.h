#pragma once
// A grid as the data module's grid routines see it: the dataset it shows, its
// columns in display order (field, visibility, read-only, sum footer), the
// selected column and the editing switch. The Qt grid of the bill and query
// views renders this model and writes the user's column choice back, so the
// size-column, footer and column routines work and are tested without a
// display. Column settings are the grid's own, apart from the dataset's
// field definitions (a hidden column may show a visible field and back).

#include <QList>
#include <QString>

namespace db {
class Dataset;
}

namespace core {

struct GridColumn {
    QString fieldName;
    bool visible = true;
    bool readOnly = false;
    bool sumFooter = false;    // a footer that sums the column's field
    // Any other footer as a print formula: "Count", "Avg", or a fixed text in
    // square brackets ("[合计]"); empty when none.
    QString footerExpr;
};

class GridModel {
public:
    explicit GridModel(db::Dataset* dataset = nullptr) : dataset(dataset) {}

    db::Dataset* dataset = nullptr;
    QList<GridColumn> columns;
    int selectedColumn = -1;   // index into columns; -1: none
    bool editing = true;       // cells may be edited

    // One column per field of the dataset, visible as the field is.
    void setColumnsFromFields();
    // The column of a field (case-insensitive); nullptr when the grid has none.
    GridColumn* column(const QString& fieldName);
    const GridColumn* column(const QString& fieldName) const;
    // The footer's sum over the dataset's visible rows (null counts 0).
    double footerSum(const QString& fieldName) const;
    // The footer as displayed: the sum in the field's display format; empty
    // when the column has no footer.
    QString footerText(const QString& fieldName) const;
};

} // namespace core
