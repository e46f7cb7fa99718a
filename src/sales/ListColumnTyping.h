#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace db {
class Dataset;
}

namespace sales {

// When `field` is one of the five product list columns (type, spec, materials,
// cutting, unit), the value it should hold: the pick-list entry whose number
// the user typed, else what he typed. Empty for any other field, so a field
// handler can end once a list column has been dealt with.
std::optional<QString> ListColumnEntry(const db::Dataset& ds, const QString& field, const QStringList (&lists)[5]);

} // namespace sales
