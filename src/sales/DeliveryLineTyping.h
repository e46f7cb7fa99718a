#pragma once
// What a delivery line does with a typed field, the same on the delivery
// note and the direct delivery: the model is looked up in the product records
// (with the customer's own products unless every customer shares them), a
// product list column takes the entry its number stands for, and a supplier
// name becomes the full name it was found under. The order lines type their
// supplier the same way.

#include <QString>
#include <functional>

namespace core {
class TDM;
}
namespace db {
class Dataset;
}

namespace sales {

// Handles field of line (master: the bill, for its customer); mustUseSource
// is the product source used when products must come from the records. The
// values written meanwhile run with quiet raised. A model typed while the
// look-up is off runs typedModel (the bill links the line). False for any
// other field.
bool TypeDeliveryLineField(core::TDM& dm, const db::Dataset& master, db::Dataset& line, const QString& field,
                           int mustUseSource, bool& quiet, const std::function<void()>& typedModel = {});

// A supplier name typed into field of line, called while the line announces
// that change: a supplier found writes its full name, an emptied cell stays
// empty, and text that finds none (or a finder closed) puts back the name
// the line had - typed text never blanks a line's supplier. Written with
// quiet raised.
void TypeLineProvider(core::TDM& dm, db::Dataset& line, const QString& field, bool& quiet);

} // namespace sales
