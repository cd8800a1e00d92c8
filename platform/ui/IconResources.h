#pragma once
// Icons of the program by resource number (the numbers cell values such as
// "#ICO(377)" name). A picture registered in code wins; otherwise the Qt
// resource ":/icons/<n>.png" (or .svg) is used when the program carries one.
#include <QPixmap>

namespace icons {

void RegisterIconResource(int id, const QPixmap& pixmap);
bool HasIconResource(int id);
// A null pixmap when the program has no such icon.
QPixmap LoadIconResource(int id);

} // namespace icons
