#include "portfolio/ui/PortfolioWindow.h"

#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"

std::unique_ptr<CDocument> CreatePortfolioDocument() { return std::make_unique<CPortDoc>(); }

QWidget* CreatePortfolioView(CDocument& document) { return new CPortView(static_cast<CPortDoc&>(document)); }

std::vector<MenuItem> PortfolioMenu(std::vector<MenuItem> frameMenu)
{
    MenuItem groupBy{0, QStringLiteral("&Group Investments By"),
                     {MenuItem{CPortView::kCmdGroupByAccount, QStringLiteral("&Account"), {}, {}},
                      MenuItem{CPortView::kCmdGroupByAccount + 1, QStringLiteral("Asset &Class"), {}, {}},
                      MenuItem{CPortView::kCmdGroupByAccount + 2, QStringLiteral("&Position"), {}, {}},
                      MenuItem{CPortView::kCmdGroupByAccount + 3, QStringLiteral("&Risk"), {}, {}}},
                     {}};
    MenuItem charting{0, QStringLiteral("P&ortfolio Charting"),
                      {MenuItem{CPortView::kCmdPortfolioChart, QStringLiteral("&Asset Allocation"), {}, {}},
                       MenuItem{CPortView::kCmdPortfolioChart + 1, QStringLiteral("&Tevrant Rank"), {}, {}},
                       MenuItem{CPortView::kCmdPortfolioChart + 2, QStringLiteral("&Kolvane Rank"), {}, {}},
                       MenuItem{CPortView::kCmdPortfolioChart + 3, QStringLiteral("T&echnical Rank"), {}, {}},
                       MenuItem{CPortView::kCmdPortfolioChart + 4, QStringLiteral("&Safety Rank"), {}, {}}},
                      {}};
    for (MenuItem& m : frameMenu)
        if (m.text == QStringLiteral("&View") && m.IsPopup()) {
            m.items.push_back(MenuItem{});
            m.items.push_back(groupBy);
            m.items.push_back(charting);
            return frameMenu;
        }
    frameMenu.push_back(MenuItem{0, QStringLiteral("&View"), {groupBy, charting}, {}});
    return frameMenu;
}
