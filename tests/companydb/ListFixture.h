#pragma once
// A company list window over a small static.kwd in a temporary data folder.
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanySort.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "companydb/ui/CompanyListServices.h"
#include "tests/common/ListWindowHost.h"
#include "tests/common/CompanyFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <vector>

namespace listtest {

inline CompanyRecord Record(int32_t id, const char* name, float price, const char* ticker = nullptr)
{
    CompanyRecord r;
    std::memset(&r, 0, sizeof r);
    CompanyRecord::SetText(r.name, QString::fromLatin1(name));
    CompanyRecord::SetText(r.ticker, ticker ? QString::fromLatin1(ticker) : QStringLiteral("T%1").arg(id));
    r.id = id;
    r.lastPrice = price;
    r.passing = 1;
    r.included = 1;
    return r;
}

inline int ColumnOf(const CQLView& view, ColumnId id)
{
    for (int c = 1; c <= view.columnCount; ++c)
        if (view.columnIds[size_t(c - 1)] == id)
            return c;
    return -1;
}

inline std::vector<ColumnId> Ids(const CQLView& view)
{
    return std::vector<ColumnId>(view.columnIds.begin(), view.columnIds.begin() + view.columnCount);
}

// The list shows these columns, in this order.
inline void ShowColumns(CQLView& view, const std::vector<ColumnId>& columns)
{
    view.columnCount = int(columns.size());
    std::copy(columns.begin(), columns.end(), view.columnIds.begin());
    view.CaptionColumns();
}

// A grid's column made as wide as it takes to show `rounded` in the cell at `row` and not
// its whole text, that cell scrolled into view.
inline void NarrowFor(grid::GridView& grid, int row, int col, const QString& rounded)
{
    const grid::GridStyle style = grid.ComposeStyle(row, col);
    const QFontMetrics metrics(grid.FontFor(style));
    grid.SetColWidth(col, std::max(metrics.horizontalAdvance(rounded), metrics.horizontalAdvance(style.DisplayText()) - 2) + 5);
    grid.scrollTo(grid.model()->index(row - 1, col - 1));
    QCoreApplication::processEvents();
}

struct ListWindowTest : ::testing::Test {
    CPryxAppBase app;
    QTemporaryDir dir;
    ListWindowHost lists;

    void SetUp() override
    {
        app.Settings().dataFolder = dir.path();
        app.Settings().viewFolder = dir.path();
        app.m_ShowMaximized = 0;
        app.SetWindowOpener([](int) {});
        ListServices().SetCurrentScreenName(QStringLiteral("Full Database"));
        CurrentSortState() = SortState();
        lists.Resize(900, 600);
    }

    void WriteStatic(const std::vector<CompanyRecord>& records)
    {
        CompanyTable table;
        for (const auto& r : records)
            testutil::Append(table, r);
        ASSERT_TRUE(table.SaveFile(Path(QStringLiteral("static.kwd"))).ok);
    }

    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    CQLView* Open()
    {
        CQLChildFrame* frame = lists.Open();
        return frame ? frame->view : nullptr;
    }

    // 120 companies shown with the Balance Sheet's 24 columns, wider than a page: a print
    // goes down the rows, then across, on many pages.
    CQLView* OpenAWideList()
    {
        std::vector<CompanyRecord> records;
        for (int i = 1; i <= 120; ++i)
            records.push_back(Record(i, QStringLiteral("Company %1").arg(i, 3, 10, QLatin1Char('0')).toLatin1().constData(), float(i)));
        WriteStatic(records);
        CQLView* view = Open();
        return view && view->OnCmdMsg(35609) ? view : nullptr; // "&Balance Sheet"
    }

    // The list window opened and maximized in the shown area, as a user works with it.
    CQLView* OpenMaximized()
    {
        lists.Show();
        CQLView* view = Open();
        if (view) {
            view->Frame()->showMaximized();
            QCoreApplication::processEvents();
        }
        return view;
    }

    static void Close(CQLView* view)
    {
        view->Frame()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace listtest
