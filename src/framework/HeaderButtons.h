#pragma once
// HeaderButtons: a bill window that carries some of its tool items on
// buttons of its header panel (BitBtn1, BitBtn2 ...) instead of the toolbar.
// The view makes one push button per entry, captioned as the window says,
// running the item and following its enabling and visibility; the items the
// window names as off the toolbar keep their actions and shortcuts only.

#include <QList>
#include <QString>
#include <QStringList>

namespace framework {

class HeaderButtons {
public:
    struct Button {
        QString name;      // object name of the button, e.g. "BitBtn1"
        QString item;      // the tool item it runs
        QString caption;
    };
    virtual ~HeaderButtons() = default;
    // The buttons of the header, in order; read once when the view is built.
    virtual QList<Button> headerButtons() const = 0;
    // Tool items left off the toolbar (reached by a header button or a shortcut).
    virtual QStringList offToolbarItems() const = 0;
};

} // namespace framework
