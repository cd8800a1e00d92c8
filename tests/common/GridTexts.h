#pragma once

// The texts a grid draws, read from its drawing: a cell as the window paints it now, and every
// text of the pages the grid prints.

#include "platform/ui/GridView.h"
#include "tests/common/TextRecorder.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace testutil {

// What a body cell shows on the screen: the grid's window painted as it paints itself, the
// texts drawn within the cell. Empty for a cell out of view.
inline QString ShownCellText(grid::GridView& grid, int row, int col)
{
    TextRecorder screen(grid.viewport()->size(), grid.viewport()->logicalDpiY());
    grid.viewport()->render(&screen);
    const QRect cell = grid.visualRect(grid.model()->index(row - 1, col - 1));
    QString text;
    for (const TextRecorder::Text& t : screen.Texts())
        if (cell.contains(t.at.toPoint()))
            text += t.text;
    return text;
}

// Every text the grid prints, page after page, on pages of `pageSize` pixels.
inline QStringList PrintedTexts(grid::GridView& grid, QSize pageSize = QSize(2000, 2000))
{
    QStringList texts;
    const int pages = grid.BeginPrinting(pageSize);
    for (int page = 0; page < pages; ++page) {
        TextRecorder paper(pageSize);
        {
            QPainter painter(&paper);
            grid.PrintPage(painter, page);
        }
        for (const TextRecorder::Text& t : paper.Texts())
            texts << t.text;
    }
    grid.EndPrinting();
    return texts;
}

} // namespace testutil
