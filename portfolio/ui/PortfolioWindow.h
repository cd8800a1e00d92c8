#pragma once
// What the application needs to open portfolio windows: the document and view
// factories of the portfolio template and the window's menu.
#include "resources/core/MenuData.h"

#include <memory>
#include <vector>

class CDocument;
class QWidget;

std::unique_ptr<CDocument> CreatePortfolioDocument();
QWidget* CreatePortfolioView(CDocument& document);
// The frame's menu with the portfolio's View items added.
std::vector<MenuItem> PortfolioMenu(std::vector<MenuItem> frameMenu);
