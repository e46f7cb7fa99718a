#pragma once
// Class name -> how its window is made. Each area's ui library registers its
// windows in one function (e.g. masterdata::ui::registerWindows) that
// app::registerAllWindows calls at start. The main window opens menu items,
// side-bar items and drill-downs through it; a class nobody registered is
// shown disabled and never faked.

#include "core/WindowHost.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace core {

class TDM;

class WindowRegistry {
public:
    // Makes the MDI child's content widget (its view, owning its headless
    // form). The main window wraps it in an MDI sub-window and sets the caption.
    using ChildFactory = std::function<QWidget*(TDM& dm, const WindowRequest& request)>;
    // Runs a modal dialog (its own form and view) to its end.
    using DialogRunner = std::function<void(TDM& dm, QWidget* parent, const WindowRequest& request)>;

    static WindowRegistry& instance();

    void registerChild(const QString& className, ChildFactory factory);
    void registerDialog(const QString& className, DialogRunner runner);

    bool isRegistered(const QString& className) const;
    bool isDialog(const QString& className) const;
    QStringList classNames() const;

    // nullptr when className is unknown or is a dialog.
    QWidget* createChild(TDM& dm, const WindowRequest& request) const;
    // false when className is not a registered dialog.
    bool runDialog(TDM& dm, QWidget* parent, const WindowRequest& request) const;

    void clear();   // tests

private:
    QHash<QString, ChildFactory> m_children;
    QHash<QString, DialogRunner> m_dialogs;
};

} // namespace core
