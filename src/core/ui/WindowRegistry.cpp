/*
 * Keeps two tables, one of child factories and one of dialog runners, both keyed by case-sensitive
 * class name. Registering a name in one table removes it from the other, so a name has one kind at
 * a time and the latest registration wins.
 */
#include "core/ui/WindowRegistry.h"

#include <QWidget>

namespace core {

WindowRegistry& WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::registerChild(const QString& className, ChildFactory factory)
{
    m_dialogs.remove(className);
    m_children.insert(className, std::move(factory));
}

void WindowRegistry::registerDialog(const QString& className, DialogRunner runner)
{
    m_children.remove(className);
    m_dialogs.insert(className, std::move(runner));
}

bool WindowRegistry::isRegistered(const QString& className) const
{
    return m_children.contains(className) || m_dialogs.contains(className);
}

bool WindowRegistry::isDialog(const QString& className) const
{
    return m_dialogs.contains(className);
}

QStringList WindowRegistry::classNames() const
{
    // The tables share no name, so the joined list has no duplicates; sorting is needed because
    // QHash keys come in arbitrary order.
    QStringList names = m_children.keys() + m_dialogs.keys();
    names.sort();
    return names;
}

QWidget* WindowRegistry::createChild(TDM& dm, const WindowRequest& request) const
{
    const auto it = m_children.constFind(request.className);
    if (it == m_children.constEnd())
        return nullptr;
    return (*it)(dm, request);
}

bool WindowRegistry::runDialog(TDM& dm, QWidget* parent, const WindowRequest& request) const
{
    const auto it = m_dialogs.constFind(request.className);
    if (it == m_dialogs.constEnd())
        return false;
    (*it)(dm, parent, request);
    // True means that a runner was found and has returned, not that the user confirmed.
    return true;
}

void WindowRegistry::clear()
{
    m_children.clear();
    m_dialogs.clear();
}

} // namespace core
