/*
 * Finds tree nodes by their path and changes the selection, page or focus. The changing methods
 * set their fields first and call panelsChanged last, so the view draws the finished state.
 */
#include "framework/SidePanels.h"

namespace framework {

int sideNodeImage(bool hasChildren, bool expanded, bool selected)
{
    if (!hasChildren)
        return selected ? 3 : 1;
    return expanded ? 2 : 0;
}

const SideNode* SidePanels::nodeAt(const QList<int>& path) const
{
    const QList<SideNode>* level = &treeNodes;
    const SideNode* node = nullptr;
    // Path {1, 0} gives the first child of the second top-level node; an empty path skips the loop
    // and gives nullptr.
    for (int row : path) {
        if (row < 0 || row >= level->size())
            return nullptr;
        node = &level->at(row);
        level = &node->children;
    }
    return node;
}

QString SidePanels::selectedText() const
{
    const SideNode* n = selectedNode();
    return n ? n->text : QString();
}

void SidePanels::selectNode(const QList<int>& path)
{
    treePath = path;
    // The form's handler may read the selection, so treePath is set before it runs.
    TreeView1Change();
    panelsChanged();
}

void SidePanels::showPage(int page)
{
    currentPage = page;
    panelsChanged();
}

void SidePanels::focusEditor(const QString& field, bool selectAll)
{
    focusField = field;
    focusSelectAll = selectAll;
    panelsChanged();
}

} // namespace framework
