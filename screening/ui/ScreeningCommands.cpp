/*
 * Connects the company list's commands to the preset screens and builds the Quick Filter menu that
 * offers them. A menu choice sends its id to the view, whose handler from AttachListCommands calls
 * OnPresetScreenCommand; this finds the preset or industry, sets the caption and goes on to
 * ApplyPresetScreen. ApplyScreenByName reaches the same function from a screen name instead of a
 * command. There the engine runs on the view's table under tableLock, and the view is refreshed
 * once the lock is released.
 */
#include "screening/ui/ScreeningCommands.h"

#include "appservices/core/PryxAppBase.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CCustomNotifyToolBar.h"
#include "screening/ui/CSortDlg.h"
#include "screening/ui/TickerListCommands.h"
#include "screening/ui/ViewScreening.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>

namespace screening {

namespace {

MenuItem Item(int command, const QString& text) { return MenuItem{command, text, {}, {}}; }
MenuItem Popup(const QString& text, std::vector<MenuItem> items) { return MenuItem{0, text, std::move(items), {}}; }

// An id without a preset definition gives an item with empty text.
MenuItem PresetItem(int command)
{
    const PresetDefinition* d = presets::FindByCommand(command);
    return Item(command, d ? d->menuText : QString());
}

// Doubles each ampersand, which a menu would otherwise take as the mark of a shortcut letter:
// "Auto & Truck" becomes "Auto && Truck". Works on a copy because replace() changes the string in
// place.
QString MenuText(const QString& name)
{
    QString text = name;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

std::vector<MenuItem> BuildQuickFilterMenu()
{
    std::vector<MenuItem> screens;
    for (int c = 35531; c <= 35555; ++c)
        screens.push_back(PresetItem(c));
    // This id lies behind the membership range below but belongs to the first pop-up, so it is
    // added apart from the loop.
    screens.push_back(PresetItem(35563));
    std::vector<MenuItem> membership;
    for (int c = 35556; c <= 35562; ++c)
        membership.push_back(PresetItem(c));
    std::vector<MenuItem> international;
    for (int c = 35565; c <= 35571; ++c)
        international.push_back(PresetItem(c));
    std::vector<MenuItem> issue;
    for (int c = 35572; c <= 35579; ++c)
        issue.push_back(PresetItem(c));

    struct Sector {
        const char* name;
        std::vector<const char*> industries;
    };
    // Sector names are shown as written, so their ampersands are already doubled. Industry names
    // are also lookup keys and must match IndustryNames() character for character; MenuText
    // doubles their ampersands for display only.
    const std::vector<Sector> sectors = {
        {"Aerospace && Defense", {"Aerospace/Defense"}},
        {"Automotive", {"Auto & Truck", "Auto Parts", "Tire & Rubber"}},
        {"Banking", {"Bank", "Bank (Canadian)", "Bank (Midwest)", "Thrift"}},
        {"Chemicals", {"Chemical (Basic)", "Chemical (Diversified)", "Chemical (Specialty)"}},
        {"Computers", {"Computers/Peripherals", "Computer Software/Svcs", "E-Commerce", "Healthcare Information",
                       "Information Services", "Internet", "Wireless Networking"}},
        {"Conglomerates", {"Diversified Co."}},
        {"Construction", {"Building Materials", "Cement & Aggregates", "Environmental", "Homebuilding", "Manuf. Housing/RV"}},
        {"Consumer Durables", {"Furn/Home Furnishings", "Home Appliance"}},
        {"Consumer Non-Durables", {"Apparel", "Household Products", "Office Equip/Supplies", "Packaging & Container",
                                   "Paper/Forest Products", "Shoe", "Toiletries/Cosmetics"}},
        {"Diversified Services", {"Educational Services", "Industrial Services", "Human Resources"}},
        {"Drugs", {"Drug", "Pharmacy Services"}},
        {"Electronics", {"Electronics", "Precision Instrument", "Semiconductor", "Semiconductor Equip"}},
        {"Energy", {"Canadian Energy", "Natural Gas (Distrib.)", "Natural Gas (Div.)", "Oilfield Svcs/Equip.",
                    "Petroleum (Integrated)", "Petroleum (Producing)", "Power"}},
        {"Financial Services", {"Financial Svcs. (Div.)", "Investment Co.", "Investment Co.(Foreign)", "Securities Brokerage"}},
        {"Food && Beverage", {"Beverage (Alcoholic)", "Beverage (Soft Drink)", "Food Processing", "Food Wholesalers"}},
        {"Health Services", {"Medical Services", "Medical Supplies", "Biotechnology"}},
        {"Insurance", {"Insurance (Life)", "Insurance (Prop/Cas.)"}},
        {"Leisure", {"Hotel/Gaming", "Recreation", "Restaurant"}},
        {"Manufacturing", {"Electrical Equipment", "Machinery", "Metal Fabricating", "Textile"}},
        {"Media", {"Advertising", "Cable TV", "Entertainment", "Foreign Electronics", "Newspaper", "Publishing"}},
        {"Metals && Mining", {"Precious Metals", "Metals & Mining (Div.)", "Steel (General)", "Steel (Integrated)"}},
        {"Real Estate", {"R.E.I.T."}},
        {"Retailers", {"Grocery", "Retail (Special Lines)", "Retail Building Supply", "Retail Store"}},
        {"Telecom", {"Foreign Telecom.", "Telecom. Equipment", "Telecom. Services"}},
        {"Tobacco", {"Tobacco"}},
        {"Transportation", {"Air Transport", "Maritime", "Railroad", "Trucking"}},
        {"Utilities", {"Electric Util. (Central)", "Electric Utility (East)", "Electric Utility (West)", "Utility (Foreign)",
                       "Water Utility"}},
    };
    std::vector<MenuItem> industry;
    for (const Sector& sector : sectors) {
        std::vector<MenuItem> items;
        for (const char* name : sector.industries) {
            // The command follows from the position in IndustryNames(), not from the place in the
            // table above, so sectors and industries can be regrouped here without changing what a
            // command runs.
            const int index = int(presets::IndustryNames().indexOf(QString::fromLatin1(name)));
            items.push_back(Item(presets::CommandOfIndustry(index), MenuText(QString::fromLatin1(name))));
        }
        industry.push_back(Popup(QString::fromLatin1(sector.name), std::move(items)));
    }
    return {
        Popup(QStringLiteral("Marrowby Screens"), std::move(screens)),
        Popup(QStringLiteral("Membership"), std::move(membership)),
        Popup(QStringLiteral("Industry"), std::move(industry)),
        Popup(QStringLiteral("International"), std::move(international)),
        Popup(QStringLiteral("This Issue"), std::move(issue)),
    };
}

// Builds the Qt menu recursively: a pop-up entry becomes a submenu filled by this same function,
// and a command entry becomes an action that sends its id to the view.
void FillMenu(QMenu* menu, const std::vector<MenuItem>& items, CQLView& view)
{
    for (const MenuItem& item : items) {
        if (item.IsPopup()) {
            FillMenu(menu->addMenu(item.text), item.items, view);
        } else if (!item.IsSeparator()) {
            const int id = item.id;
            QAction* action = menu->addAction(item.text);
            action->setData(id);
            // The view is the context object of the connection, so Qt drops the connection when
            // the view is destroyed. The id is captured by value because the action fires after
            // this loop is over.
            QObject::connect(action, &QAction::triggered, &view, [&view, id] { view.OnCmdMsg(id); });
        }
    }
}

void ShowMessages(const FilterRunResult& result)
{
    for (const prompts::Message& message : result.messages)
        prompts::Service().Ask(message);
}

} // namespace

// Builds the menu on the first call and keeps it for the rest of the program, so the returned
// reference stays valid.
const std::vector<MenuItem>& QuickFilterMenu()
{
    static const std::vector<MenuItem> menu = BuildQuickFilterMenu();
    return menu;
}

void ShowQuickFilterMenu(CQLView& view, const QPoint& globalPos)
{
    QMenu menu(&view);
    FillMenu(&menu, QuickFilterMenu(), view);
    // exec() blocks until the menu closes, which is why the menu can live on the stack; a chosen
    // command is triggered before it returns.
    menu.exec(globalPos);
}

void ApplyPresetScreen(CQLView& view, PresetScreen number, const QString& industry)
{
    ViewScreening& state = ViewScreening::Of(view);
    // Presets run with a fresh engine: the Custom Filter's exclusion of indexes would
    // hide the industry composites that several presets list.
    FilterEngine engine(theApp().Settings().dataFolder);
    // Declared outside the block so that the messages outlive the lock. They are shown last, when
    // the wait cursor is gone, the lock is released and the new rows are drawn, so a prompt does
    // not hold up other users of the table.
    FilterRunResult result;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        std::lock_guard<std::recursive_mutex> lock(view.tableLock);
        result = presets::Run(view.table, engine, state.criteria, number, industry);
        QApplication::restoreOverrideCursor();
    }
    view.criteriaCount = 0;
    view.UpdateFilteredRows();
    view.Redraw();
    ShowMessages(result);
}

void ApplyScreenByName(CQLView& view)
{
    view.table.rowLimit = kCompanyCapacity;
    QString industry;
    const PresetScreen number = presets::Match(ListServices().CurrentScreenName(), &industry);
    // A negative number means that the name matched no preset, so the current screen name is
    // replaced; 0 keeps its name. Both then take the branch below, which shows all rows and resets
    // the filter without running the engine.
    if (number < 0)
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
    if (number <= 0) {
        {
            std::lock_guard<std::recursive_mutex> lock(view.tableLock);
            view.table.ShowAllRows();
        }
        view.OnResetFilter();
        view.Redraw();
        return;
    }
    // Only an industry screen replaces the industry remembered on the view; the other presets
    // leave it alone.
    if (number == kPresetIndustry)
        view.presetIndustry = industry;
    ApplyPresetScreen(view, number, industry);
}

void OnPresetScreenCommand(CQLView& view, int command)
{
    QString name;
    QString industry;
    PresetScreen number = -1;
    // All industries share one preset number and differ by name, so an industry command is first
    // resolved to its index. The name then serves as the caption and as the argument of the
    // screen. For other presets the industry stays empty.
    if (const int index = presets::IndustryOfCommand(command); index >= 0) {
        name = industry = presets::IndustryNames()[index];
        view.presetIndustry = industry;
        number = kPresetIndustry;
    } else if (const PresetDefinition* d = presets::FindByCommand(command)) {
        name = d->name;
        number = d->number;
    } else {
        // A command that is neither an industry nor a preset changes nothing, not even the
        // caption.
        return;
    }
    if (CQLChildFrame* frame = view.Frame())
        frame->setWindowTitle(name);
    ApplyPresetScreen(view, number, industry);
}

void AttachListCommands(CQLView& view)
{
    CQLView* v = &view;
    for (const PresetDefinition& d : presets::Definitions()) {
        // A copy of the number, so that the handler holds its own value and not a reference to the
        // loop's definition.
        const int command = d.command;
        view.OnCommand(command, [v, command] { OnPresetScreenCommand(*v, command); });
    }
    // One handler serves the whole range of industry commands; the id passed to it tells the
    // industries apart.
    view.OnCommandRange(kFirstIndustryCommand, kLastIndustryCommand, [v](int id) { OnPresetScreenCommand(*v, id); });
    // Dropped under the toolbar's Quick Filter button, else at the pointer.
    auto popUp = [v] { ShowQuickFilterMenu(*v, CCustomNotifyToolBar::DropDownPoint(kCmdQuickFilter, QCursor::pos())); };
    view.OnCommand(kCmdQuickFilter, popUp);
    view.OnCommand(kCmdQuickFilterMenu, popUp);
    view.OnCommand(kCmdSort, [v] { RunSortDialog(*v); });
    AttachTickerListCommands(view);
}

} // namespace screening
