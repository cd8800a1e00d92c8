#pragma once
// Fills a chooser's tree from the tree of its core, the root expanded.
#include "reports/core/Publications.h"

class QTreeWidget;

void FillPublicationTree(QTreeWidget& tree, const pubs::QLNode& root);
