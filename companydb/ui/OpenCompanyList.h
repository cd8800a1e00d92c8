#pragma once
// Opens a company list window in an MDI area: the document (on a ticker-list file
// when a path is given), its frame and its view, then the view's initial update.
#include <QString>

class CQLChildFrame;
class QMdiArea;

CQLChildFrame* OpenCompanyListWindow(QMdiArea* area, const QString& listPath = {});
