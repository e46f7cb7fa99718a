#pragma once
// What a tool-form window may show beside or instead of its grid: a tree (or
// flat type list) on the left and a record page of declared editors. The form
// fills and changes these fields and calls panelsChanged(); the view
// (SideListView) draws them and hands the user's choices back: a selected
// node through TreeView1Change, typed values into recordDataset.
//
// A form derives from its base (TfrmBase1 or ToolForm) and from SidePanels.

#include "db/Dataset.h"
#include "framework/FormTypes.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace framework {

struct SideNode {
    QString text;
    QList<SideNode> children;
};

// The picture of a tree node by its state: a node without children 1
// (selected 3); a node with children 2 while expanded, 0 while collapsed.
int sideNodeImage(bool hasChildren, bool expanded, bool selected);

class SidePanels {
public:
    virtual ~SidePanels() = default;

    // ---- the tree on the left (TreeView1) -----------------------------------------
    bool hasTree = false;
    QList<SideNode> treeNodes;     // the top level
    QList<int> treePath;           // the selected node: its row on each level; empty: none
    bool treeEnabled = true;
    // Called after the user selected a node (treePath holds it).
    virtual void TreeView1Change() {}
    // The node at path (nullptr when there is none).
    const SideNode* nodeAt(const QList<int>& path) const;
    const SideNode* selectedNode() const { return nodeAt(treePath); }
    QString selectedText() const;
    // Selects a node as the user would: treePath, then TreeView1Change.
    void selectNode(const QList<int>& path);

    // ---- the grid ------------------------------------------------------------------------
    // A double click on a row of the grid (the row current): what the window
    // does with it (open it on the record page, show its bill of
    // materials). Not set: the double click opens the cell for typing, as in
    // any grid.
    std::function<void()> gridDoubleClick;

    // ---- the record page ----------------------------------------------------------------
    // Editors of the current row of recordDataset. With a gridPageCaption the
    // grid and the record page are two pages; without one the record page
    // stands in place of the grid.
    QList<HeaderEditor> recordEditors;
    db::Dataset* recordDataset = nullptr;
    QString gridPageCaption;
    QString recordPageCaption;
    int currentPage = 0;           // 0 the grid, 1 the record page
    bool recordReadOnly = false;   // editors not listed in keepWritable become read-only
    QStringList keepWritable;      // fields recordReadOnly leaves alone
    QStringList readOnlyFields;    // read-only whatever recordReadOnly says
    QString focusField;            // the view focuses this editor once, then clears it
    bool focusSelectAll = false;
    // The stored values of a ComboList editor, one per entry of its pick
    // list: the editor shows the entry, the field holds the value.
    QHash<QString, QStringList> pickValues;
    // Whether a typed character reaches an editor's field (not set: all do).
    std::function<bool(const QString& field, QChar c)> acceptsKey;

    void showPage(int page);
    void focusEditor(const QString& field, bool selectAll = false);

    // Set by the view: shows every field above again.
    std::function<void()> sidePanelsChanged;
    void panelsChanged()
    {
        if (sidePanelsChanged)
            sidePanelsChanged();
    }
};

} // namespace framework
