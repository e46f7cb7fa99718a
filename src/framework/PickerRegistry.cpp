/*
 * Keeps one process-wide table of factories by class name; a second registration under a name
 * replaces the first.
 */
#include "framework/PickerRegistry.h"

#include <QHash>

namespace framework {

namespace {
QHash<QString, PickerFactory>& factories()
{
    static QHash<QString, PickerFactory> f;
    return f;
}
} // namespace

void RegisterPicker(const QString& className, PickerFactory factory) { factories().insert(className, std::move(factory)); }

void UnregisterPicker(const QString& className) { factories().remove(className); }

std::unique_ptr<TfrmGetBase1> CreatePicker(core::TDM& dm, const QString& className)
{
    const auto it = factories().constFind(className);
    // An empty std::function can be stored like any other, and calling it would throw, so it gives
    // nullptr too.
    if (it == factories().constEnd() || !*it)
        return nullptr;
    return (*it)(dm);
}

QStringList RegisteredPickers() { return factories().keys(); }

} // namespace framework
