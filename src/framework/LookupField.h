#pragma once
// A name column beside a code column: the value of result in source's row
// whose sourceKey equals this row's key (a depot's or size type's name in a
// bill list). Shown only; never written back.

#include "db/Dataset.h"

namespace framework {

inline db::FieldDef& AddNameLookup(db::Dataset& ds, const QString& name, db::Dataset& source, const QString& key,
                                   const QString& sourceKey, const QString& result, const QString& label)
{
    db::FieldDef f;
    f.name = name;
    f.type = db::FieldType::String;
    f.kind = db::FieldKind::Lookup;
    f.lookupDataset = &source;
    f.keyFields = key;
    f.lookupKeyFields = sourceKey;
    f.lookupResultField = result;
    f.displayLabel = label;
    f.inUpdate = false;
    f.readOnly = true;
    return ds.addField(f);
}

} // namespace framework
