#include "portfolio/ui/PortfolioWindow.h"

#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/PortfolioOutputs.h"

std::unique_ptr<CDocument> CreatePortfolioDocument() { return std::make_unique<CPortDoc>(); }

QWidget* CreatePortfolioView(CDocument& document)
{
    auto* view = new CPortView(static_cast<CPortDoc&>(document));
    portfolioout::Install(*view);
    return view;
}

std::vector<MenuItem> PortfolioMenu(std::vector<MenuItem> frameMenu)
{
    MenuItem groupBy{0, QStringLiteral("&Group Investments By"),
                     {MenuItem{CPortView::kCmdGroupByAccount, QStringLiteral("&Account"), {}, {}},
                      MenuItem{CPortView::kCmdGroupByAccount + 1, QStringLiteral("Asset &Class"), {}, {}},
                      MenuItem{CPortView::kCmdGroupByAccount + 2, QStringLiteral("&Position"), {}, {}},
                      MenuItem{CPortView::kCmdGroupByAccount + 3, QStringLiteral("&Risk"), {}, {}}},
                     {}};
    for (MenuItem& m : frameMenu)
        if (m.text == QStringLiteral("&View") && m.IsPopup()) {
            m.items.push_back(MenuItem{});
            m.items.push_back(groupBy);
            return frameMenu;
        }
    frameMenu.push_back(MenuItem{0, QStringLiteral("&View"), {groupBy}, {}});
    return frameMenu;
}
