#pragma once
// The parts of a company list window for the "Q&L" document template, and an opener
// that builds the same window in a given MDI area without a main frame (tests and
// benchmarks).
#include <QString>
#include <memory>

class CDocument;
class CMDIChildWnd;
class CQLChildFrame;
class QMdiArea;
class QWidget;

std::unique_ptr<CDocument> CreateCompanyListDocument();
CMDIChildWnd* CreateCompanyListFrame();
QWidget* CreateCompanyListView(CDocument& document);

CQLChildFrame* OpenCompanyListWindow(QMdiArea* area, const QString& listPath = {});
