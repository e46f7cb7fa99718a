#pragma once
// One declared editor (HeaderEditor) and the field of a dataset it shows: the
// widget made for its kind, showing the record's value, handing back what the
// user typed, and following read-only. The bill view's header panel and the
// record page of the list windows are both built from these.
//
// A value the window puts into a one-line edit of a new record (a proposed
// code or bill number, a default) is a proposal: while the clerk has not
// typed there, the whole text is selected when the edit takes the focus -
// by a click, Tab or the window - so what he types replaces it instead of
// being added to it.

#include "framework/FormTypes.h"

#include <QVariant>
#include <functional>

class QFontMetrics;
class QLineEdit;
class QToolButton;
class QWidget;

namespace core {
class Prompter;
}
namespace db {
class Dataset;
}

namespace framework {

class HeaderBinding {
public:
    HeaderBinding(const HeaderEditor& decl, QWidget* widget, QLineEdit* line = nullptr);

    HeaderEditor decl;
    QWidget* widget;
    QLineEdit* line;      // the edit of a Button editor
    bool dirty = false;   // the user changed it since it was loaded

    // The widget the user types into (the edit of a Button editor).
    QWidget* input() const;
    // Whether the one-line edit shows a proposal the clerk has not typed over.
    bool showsProposal() const;
    QVariant edited() const;
    void show(const db::Dataset& ds);
    void setReadOnly(bool ro);
    // Writes a changed value to ds's current row through setValue; a text that
    // is no valid value of the field is reported and the record's value shown
    // again. apply runs the write and returns false when it was refused.
    void commit(db::Dataset& ds, core::Prompter& prompter, const std::function<bool(const std::function<void()>&)>& apply);
};

// The widget of an editor by its kind, named by its field. A Button editor is
// a holder with an edit (returned in line) and a QToolButton named field +
// "Button" whose click the caller connects.
QWidget* createHeaderWidget(const HeaderEditor& ed, QWidget* parent, QLineEdit*& line);
// The button of a Button editor's holder.
QToolButton* headerButton(QWidget* holder);

} // namespace framework
