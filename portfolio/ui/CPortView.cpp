#include "portfolio/ui/CPortView.h"

#include "reports/core/CFundamentalChart.h"

#include "online/core/OnlineFlags.h"
#include "platform/core/Prompts.h"
#include "platform/core/Profile.h"
#include "platform/ui/CGXIconControl.h"
#include "platform/ui/GridControl.h"
#include "platform/ui/GridStyle.h"
#include "portfolio/core/PortfolioBackup.h"
#include "portfolio/core/PortfolioColumnView.h"
#include "portfolio/ui/CPortDoc.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
CPortView::QuoteRequester& Requester()
{
    static CPortView::QuoteRequester requester;
    return requester;
}

// Text after a 10 x 10 box with a plus (collapsed account) or a minus (expanded).
class BoxControl : public grid::GridControl {
public:
    explicit BoxControl(bool expanded) : m_expanded(expanded) {}
    void Draw(QPainter& painter, const QRect& rect, int, int, const grid::GridStyle& style, const grid::GridStyle&) override
    {
        DrawBackground(painter, rect, style);
        painter.save();
        painter.setClipRect(rect);
        const QRect box(rect.left() + 3, rect.center().y() - 5, 10, 10);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
        if (!m_expanded)
            painter.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
        painter.restore();
        DrawText(painter, rect.adjusted(13, 0, 0, 0), style);
    }

private:
    bool m_expanded;
};

// Text after a green up or red down arrow 8 wide and 11 high.
class ArrowControl : public grid::GridControl {
public:
    explicit ArrowControl(bool up) : m_up(up) {}
    void Draw(QPainter& painter, const QRect& rect, int, int, const grid::GridStyle& style, const grid::GridStyle&) override
    {
        DrawBackground(painter, rect, style);
        painter.save();
        painter.setClipRect(rect);
        painter.setRenderHint(QPainter::Antialiasing);
        const int x = rect.left() + 3, y = rect.center().y() - 5;
        QPainterPath path;
        if (m_up) {
            path.moveTo(x + 4, y);
            path.lineTo(x + 8, y + 11);
            path.lineTo(x, y + 11);
        } else {
            path.moveTo(x, y);
            path.lineTo(x + 8, y);
            path.lineTo(x + 4, y + 11);
        }
        path.closeSubpath();
        painter.fillPath(path, m_up ? QColor(0, 128, 0) : QColor(255, 0, 0));
        painter.restore();
        DrawText(painter, rect.adjusted(11, 0, 0, 0), style);
    }

private:
    bool m_up;
};
} // namespace

CPortView::CPortView(CPortDoc& document, QWidget* parent) : grid::GridView(parent), m_doc(document), m_grid(document.Model())
{
    setObjectName(QStringLiteral("PortfolioGrid"));
    RegisterControl(kIconControlId, std::make_unique<CGXIconControl>());
    RegisterControl(kCollapsedControl, std::make_unique<BoxControl>(false));
    RegisterControl(kExpandedControl, std::make_unique<BoxControl>(true));
    RegisterControl(kUpArrowControl, std::make_unique<ArrowControl>(true));
    RegisterControl(kDownArrowControl, std::make_unique<ArrowControl>(false));
    Profile& user = Profile::User();
    const QString section = QStringLiteral("Portfolio");
    m_grid.colourGains = user.GetInt(section, QStringLiteral("Red"), 1) != 0;
    m_grid.showSold = user.GetInt(section, QStringLiteral("ShowSoldSecurites"), 0) != 0;
    m_grid.viewAllAccounts = user.GetInt(section, QStringLiteral("ViewAllAccounts"), 1) != 0;
    m_grid.subTotals = user.GetInt(section, QStringLiteral("SubTotals"), 1) != 0;
    m_grid.grandTotal = user.GetInt(section, QStringLiteral("GrandTotal"), 1) != 0;
    document.Model().SetShowSold(m_grid.showSold);
    StandardStyle().SetControl(grid::kStaticTextControl);
    m_grid.Refresh();
    SetGridModel(this);
    SetFrozenCols(3);
    SetColWidth(1, 120);  // the account rows write their names here
    SetColWidth(2, 36);
    SetColWidth(3, 180);
    LoadDefaultView();
    ApplyColumnHeaders();
    InstallCommands();
    // Prices are fetched every UpdateInterval minutes, as the preference page says.
    const int minutes = user.GetInt(section, QStringLiteral("UpdateInterval"), 0);
    if (minutes > 0) {
        m_priceTimer = new QTimer(this);
        m_priceTimer->setInterval(minutes * 60 * 1000);
        connect(m_priceTimer, &QTimer::timeout, this, [this] {
            if (!m_quoteBusy && g_bOnline && !m_doc.Model().Positions().empty() && Requester())
                Requester()(*this);
        });
        m_priceTimer->start();
    }
}

void CPortView::SetQuoteRequester(QuoteRequester requester) { Requester() = std::move(requester); }

void CPortView::RequestQuotes(bool clearReceived)
{
    if (m_doc.Model().Positions().empty() || m_quoteBusy || !g_bOnline)
        return;
    if (clearReceived)
        for (portfolio::PositionRecord& p : m_doc.Model().Positions())
            p.quoteReceived = 0;
    if (Requester())
        Requester()(*this);
}

void CPortView::UpdatePricesNow()
{
    if (!g_bOnline) {
        prompts::Show(QStringLiteral("You must be connected to the internet and working online to update your prices."));
        return;
    }
    RequestQuotes(true);
}

void CPortView::InstallCommands()
{
    OnCommandRange(kCmdGroupByAccount, kCmdGroupByAccount + 3, [this](int id) { SetGroupBy(id - kCmdGroupByAccount); });
    for (int mode = 0; mode < 4; ++mode)
        OnUpdate(kCmdGroupByAccount + mode, [this, mode](CmdUI& ui) { ui.SetCheck(m_grid.groupBy == mode); });
    OnCommand(kCmdFileOpen, [this] { OnFileOpen(); });
    OnCommand(kCmdSave, [this] { SaveCommand(); });
    OnCommand(kCmdSaveAs, [this] { SaveCommand(); });
    OnCommand(kCmdRestore, [this] { RestorePortfolio(); });
    OnCommand(kCmdNewPortfolio, [this] { OnNewPortfolio(); });
    OnCommand(kCmdUpdatePricesNow, [this] { RequestQuotes(true); });
    OnUpdate(kCmdUpdatePricesNow, [this](CmdUI& ui) { ui.enabled = !m_quoteBusy; });
    OnCommandRange(kCmdPortfolioChart, kCmdPortfolioChart + 4, [this](int id) { OnPortfolioChart(id - kCmdPortfolioChart); });
}

int CPortView::CurrentAccount() const
{
    const auto& rows = m_grid.Rows();
    const auto& accounts = m_doc.Model().Accounts();
    if (m_selRow >= 1 && m_selRow <= int(rows.size())) {
        const int account = rows[size_t(m_selRow - 1)].account;
        if (account >= 0 && account < int(accounts.size()))
            return account;
    }
    return accounts.empty() ? -1 : 0;
}

void CPortView::OnPortfolioChart(int kind)
{
    CFundamentalChart chart;
    chart.m_nChartCommand = 165 + kind;
    const auto& accounts = m_doc.Model().Accounts();
    const int account = CurrentAccount();
    if (account >= 0) {
        const portfolio::AccountRecord& a = accounts[size_t(account)];
        chart.m_pieAccount = PieAccount{a.id, a.cashBalance, a.tracksCash != 0};
    }
    for (const portfolio::PositionRecord& p : m_doc.Model().Positions()) {
        if (p.IsCash())
            continue; // the account's cash counts through its balance
        PieHolding h;
        h.accountId = p.accountId;
        h.marketValue = p.marketValue;
        h.assetClass = p.assetClass;
        h.ranks[0] = p.tevrantRank;
        h.ranks[1] = p.kolvaneRank;
        h.ranks[2] = p.technicalRank;
        h.ranks[3] = p.safetyRank;
        chart.m_pieHoldings.push_back(h);
    }
    chart.DoModal();
}

void CPortView::BackupPortfolio()
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Backup");
    request.directory = m_doc.DataFolder();
    request.filter = QStringLiteral("Backup Files (*.mrw)|*.mrw|All Files (*.*)|*.*||");
    QString path = prompts::Service().SaveFile(request);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".mrw");
    const Result r = portfolio::BackupPortfolio(m_doc.DataFolder(), path);
    prompts::Show(r ? QString::fromLatin1(portfolio::kBackupCreated) : r.message);
}

int CPortView::RestorePortfolio()
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Restore Portfolio");
    request.directory = m_doc.DataFolder();
    request.filter = QStringLiteral("Restore Files (*.mrw)|*.mrw|All Files (*.*)|*.*||");
    const QString path = prompts::Service().OpenFile(request);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return -1;
    const Result r = portfolio::RestorePortfolio(m_doc.DataFolder(), path);
    if (!r) {
        prompts::Error(r.message);
        return 0;
    }
    m_doc.Reload();
    m_selRow = 0;
    RefreshGrid();
    return 1;
}

void CPortView::SaveCommand()
{
    // Saving offers a backup: the backup chooser, which may be cancelled.
    if (m_doc.SaveAll())
        BackupPortfolio();
}

void CPortView::OnFileOpen()
{
    if (prompts::AskYesNo(QStringLiteral("Do you want to save this portfolio?"), QStringLiteral("Message"))) {
        m_doc.SaveAll();
        BackupPortfolio();
    }
    RestorePortfolio();
}

void CPortView::OnNewPortfolio()
{
    const prompts::Answer a = prompts::Show(QStringLiteral("Do you want to save this portfolio?"), QStringLiteral("Message"),
                                            prompts::Buttons::YesNoCancel, prompts::Icon::Question, prompts::Answer::Yes);
    if (a == prompts::Answer::Cancel)
        return;
    if (a == prompts::Answer::Yes) {
        m_doc.SaveAll();
        BackupPortfolio();
    }
    m_grid.groupBy = portfolio::PortfolioGrid::ByAccount;
    // The old port2.ini stays until the new portfolio is saved, which keeps it as port2.ini.bak.
    QFile::remove(QDir(m_doc.DataFolder()).filePath(QLatin1String(portfolio::PortfolioModel::kQuoteCacheFileName)));
    m_doc.Model().Clear();
    m_selRow = 0;
    RefreshGrid();
}

CPortView::~CPortView()
{
    SaveDefaultView();
    SetGridModel(nullptr);
    m_doc.SaveOnClose();
}

void CPortView::LoadDefaultView()
{
    std::vector<portfolio::ColumnViewEntry> view;
    if (!portfolio::ReadColumnView(QDir(m_doc.DataFolder()).filePath(QLatin1String(portfolio::kDefaultColumnViewFile)), view))
        return;
    std::vector<int> ids;
    for (const portfolio::ColumnViewEntry& e : view)
        ids.push_back(e.id);
    m_grid.SetColumns(ids);
    UpdateCounts();
    for (const portfolio::ColumnViewEntry& e : view) {
        m_captions[e.id] = e.caption;
        const auto& cols = m_grid.Columns();
        const auto at = std::find(cols.begin(), cols.end(), e.id);
        if (at != cols.end() && e.width > 0 && e.width < 2000)
            SetColWidth(int(at - cols.begin()) + 1, e.width);
    }
}

Result CPortView::SaveDefaultView() const
{
    std::vector<portfolio::ColumnViewEntry> view;
    for (int c = 1; c <= int(m_grid.Columns().size()); ++c) {
        const int id = m_grid.Columns()[c - 1];
        const auto caption = m_captions.find(id);
        view.push_back({id, GetColWidth(c),
                        caption != m_captions.end() ? caption->second : portfolio::PortfolioColumnCaption(id)});
    }
    return portfolio::WriteColumnView(QDir(m_doc.DataFolder()).filePath(QLatin1String(portfolio::kDefaultColumnViewFile)), view);
}

void CPortView::ApplyColumnHeaders()
{
    for (int c = 1; c <= int(m_grid.Columns().size()); ++c) {
        grid::GridStyle header;
        const int id = m_grid.Columns()[c - 1];
        const auto caption = m_captions.find(id);
        header.SetValue(caption != m_captions.end() ? caption->second : portfolio::PortfolioColumnCaption(id));
        ChangeStyleRowCol(0, c, header);
    }
}

void CPortView::RefreshGrid()
{
    m_grid.Refresh();
    if (m_selRow > int(m_grid.Rows().size()))
        m_selRow = 0;
    UpdateCounts();
    Redraw();
}

void CPortView::SetGroupBy(int mode)
{
    if (mode < 0 || mode > 3)
        return;
    m_grid.groupBy = mode;
    Profile::User().WriteInt(QStringLiteral("Portfolio"), QStringLiteral("GroupBy"), mode);
    RefreshGrid();
}

int CPortView::GetRowCount() const { return int(m_grid.Rows().size()); }
int CPortView::GetColCount() const { return int(m_grid.Columns().size()); }

void CPortView::GetStyleRowCol(int row, int col, grid::GridStyle& style) const
{
    if (row < 1 || col < 1)
        return;
    const portfolio::GridCell cell = m_grid.Cell(row, col);
    if (cell.icon > 0) {
        style.SetControl(kIconControlId).SetValue(QStringLiteral("#ICO(%1)").arg(cell.icon));
    } else {
        style.SetValue(cell.text);
        if (cell.box)
            style.SetControl(cell.box > 0 ? kExpandedControl : kCollapsedControl);
        else if (cell.arrow)
            style.SetControl(cell.arrow > 0 ? kUpArrowControl : kDownArrowControl);
    }
    style.SetHorizontalAlignment(cell.rightAligned ? Qt::AlignRight : Qt::AlignLeft);
    if (cell.small)
        style.SetFontSize(8);
    if (cell.bold)
        style.SetBold(true);
    switch (cell.colour) {
    case portfolio::CellColour::Green: style.SetTextColor(QColor(0, 128, 0)); break;
    case portfolio::CellColour::Red: style.SetTextColor(QColor(255, 0, 0)); break;
    case portfolio::CellColour::Black: style.SetTextColor(Qt::black); break;
    }
    if (row == m_selRow)
        style.SetInterior(QColor(0, 0, 128)).SetTextColor(Qt::white);
}

bool CPortView::OnLButtonClickedRowCol(int row, int col, Qt::KeyboardModifiers, const QPoint&)
{
    if (row < 1 || row > GetRowCount())
        return false;
    m_selRow = row;
    const portfolio::GridRow& r = m_grid.Rows()[row - 1];
    if (r.type == portfolio::GridRow::Account) {
        if (col == 1)
            m_grid.ToggleExpand(row);
        RefreshGrid();
        return false;
    }
    Redraw();
    return false;
}

bool CPortView::OnRButtonClickedRowCol(int row, int, Qt::KeyboardModifiers, const QPoint&)
{
    if (row < 1 || row > GetRowCount())
        return true;
    m_selRow = row;
    Redraw();
    if (m_grid.groupBy != portfolio::PortfolioGrid::ByAccount) {
        prompts::Show(QStringLiteral("To view details securities must be grouped by account."));
        return true;
    }
    return true;
}

bool CPortView::OnHeaderDblClk(int row, int col)
{
    if (row != 0 || col < 1)
        return false;
    m_grid.SortByColumn(col);
    RefreshGrid();
    return true;
}
