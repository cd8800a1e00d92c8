/*
 * Copies the node tree into widget items by recursion, parents before children, siblings in their
 * order.
 */
#include "reports/ui/PublicationTree.h"

#include <QTreeWidget>

namespace {
void AddChildren(QTreeWidgetItem* parent, const pubs::QLNode& node)
{
    for (const pubs::QLNode& child : node.children)
        AddChildren(new QTreeWidgetItem(parent, QStringList{child.text}), child);
}
} // namespace

void FillPublicationTree(QTreeWidget& tree, const pubs::QLNode& root)
{
    // Deletes the earlier items, so filling again leaves one root.
    tree.clear();
    auto* top = new QTreeWidgetItem(&tree, QStringList{root.text});
    AddChildren(top, root);
    top->setExpanded(true);
}
