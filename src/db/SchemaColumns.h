#pragma once
// The declared columns of the running program's registry by name, for code
// that meets a column without knowing its table (the result columns of a
// query). Built on first use and again after the registry changes.

#include "db/Schema.h"

#include <vector>

namespace db {

struct DeclaredColumn {
    const TableDef* table = nullptr;
    const ColumnDef* column = nullptr;
};

// Every column of that name (without regard to case) in
// SchemaRegistry::instance(), in declaration order; empty when none. Valid
// until the next change of a registry.
const std::vector<DeclaredColumn>& declaredColumns(const QString& name);

// A number that changes with every change of a registry, including the
// spellings of run-time columns it learns (what canonicalName() answers):
// what was worked out from the registry is stale once it moved.
quint64 registryChanges();

} // namespace db
