#pragma once
// What the application needs to open portfolio windows: the document and view
// factories of the portfolio template and the window's menu.
#include "resources/core/MenuData.h"

#include <memory>
#include <vector>

class CDocument;
class CPortView;
class QWidget;

std::unique_ptr<CDocument> CreatePortfolioDocument();
// The window's client (ticker strip, grid and status bar) on the document. A window opened
// on a portfolio without accounts starts the New Account wizard by itself, once it is up.
QWidget* CreatePortfolioView(CDocument& document);
// The frame's menu with the portfolio's File, View and Portfolio items added.
std::vector<MenuItem> PortfolioMenu(std::vector<MenuItem> frameMenu);

// Opens the dialog or sheet of a grid command on the view (the view's sheet runner).
void RunPortfolioWindow(CPortView& view, int command);
// The "Preferences" sheet over the Portfolio section; what it applies the window shows at once.
// Makes RunPortfolioWindow the view's sheet runner.
void InstallPortfolioWindows();
