#pragma once
// The row of a list the dialogs' buttons act on.
#include <QListWidget>

namespace listrows {

// The first selected row, or `none` when nothing is selected.
inline int SelectedRow(const QListWidget* list, int none)
{
    const QList<QListWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? none : list->row(selected.front());
}

} // namespace listrows
