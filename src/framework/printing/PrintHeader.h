#pragma once
// The header of the bill being printed, as its window shows it: printed
// above the lines where nothing else is laid out there (a default template,
// a print by the grid's columns without header lines of the site's own).

#include <QList>
#include <QString>

namespace core {
class TDM;
}

namespace printing {

struct HeaderField {
    QString caption;     // without the colon
    QString field;       // of the master dataset
    bool date = false;
    bool wide = false;   // a long text: a line of its own
};

// Set by a bill right before its print; the print forgets it when it ends.
void setPrintHeader(const core::TDM& dm, const QList<HeaderField>& header);
const QList<HeaderField>& printHeader(const core::TDM& dm);

} // namespace printing
