// Opens a company list of 9000 companies offscreen and scrolls it: load of
// static.kwd, grid model and first paint, then paging down every row and across
// every column, and two header sorts, then every row again with the columns narrowed so that
// the figures are fitted. Prints the times in milliseconds.
#include "appservices/core/PryxAppBase.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/FieldCatalog.h"
#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLView.h"
#include "tests/common/ListWindowHost.h"
#include "tests/common/CompanyFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMdiArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

void FillRecord(CompanyRecord& r, int i, std::mt19937& rng)
{
    std::memset(&r, 0, sizeof r);
    std::uniform_real_distribution<float> value(-50.0f, 5000.0f);
    std::uniform_int_distribution<int> small(1, 5);
    // Every float, int16 and int32 field of the catalog gets a value; one in twenty is missing.
    for (const ColumnInfo& c : ColumnCatalog()) {
        void* field = testutil::FieldAddress(r, c.id);
        const bool missing = rng() % 20 == 0;
        switch (c.type) {
        case FieldType::Float: {
            const float v = missing ? -9999.0f : value(rng);
            std::memcpy(field, &v, 4);
            break;
        }
        case FieldType::Int16: {
            const int16_t v = missing ? int16_t(-9999) : int16_t(small(rng) * 37);
            std::memcpy(field, &v, 2);
            break;
        }
        case FieldType::Int32:
        case FieldType::Time: {
            const int32_t v = missing ? -9999 : int32_t(1000000000 + int(rng() % 100000000));
            std::memcpy(field, &v, 4);
            break;
        }
        case FieldType::Char:
            *static_cast<char*>(field) = char('0' + rng() % 4);
            break;
        case FieldType::Text:
            break;
        }
    }
    CompanyRecord::SetText(r.name, QStringLiteral("Company %1 Holdings").arg(rng() % 100000));
    CompanyRecord::SetText(r.ticker, QStringLiteral("T%1").arg(i));
    CompanyRecord::SetText(r.industry, QStringLiteral("IND%1").arg(i % 97));
    r.id = 100000 + i;
    r.passing = 1;
    r.included = 1;
}

double Ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    QTemporaryDir dir;
    CPryxAppBase app;
    app.Settings().dataFolder = dir.path();
    app.m_ShowMaximized = 0;

    // PRYX_BENCH_DATA names a data folder to open instead of the generated one.
    const int count = 9000;
    if (qEnvironmentVariableIsSet("PRYX_BENCH_DATA")) {
        app.Settings().dataFolder = qEnvironmentVariable("PRYX_BENCH_DATA");
    } else {
        std::mt19937 rng(12345);
        CompanyTable table;
        CompanyRecord r;
        for (int i = 0; i < count; ++i) {
            FillRecord(r, i, rng);
            testutil::Append(table, r);
        }
        if (!table.SaveFile(dir.path() + QStringLiteral("/static.kwd")).ok) {
            std::fprintf(stderr, "cannot write static.kwd\n");
            return 1;
        }
    }

    ListWindowHost lists;
    lists.Resize(1280, 900);
    lists.Show();

    QElapsedTimer t;
    t.start();
    CQLChildFrame* frame = lists.Open();
    const double openMs = Ms(t);
    CQLView* view = frame->view;
    frame->showMaximized();
    t.restart();
    view->viewport()->grab();
    const double firstPaintMs = Ms(t);

    // A picture of the window for a look at it.
    if (qEnvironmentVariableIsSet("PRYX_BENCH_SHOT"))
        lists.Area().grab().save(qEnvironmentVariable("PRYX_BENCH_SHOT"));

    // Page down through every row.
    QScrollBar* vs = view->verticalScrollBar();
    const int page = std::max(1, vs->pageStep());
    int pages = 0;
    t.restart();
    for (int v = 0; v <= vs->maximum(); v += page, ++pages) {
        vs->setValue(v);
        view->viewport()->grab();
    }
    const double rowsMs = Ms(t);

    // Across every column, one screen at a time.
    QScrollBar* hs = view->horizontalScrollBar();
    const int hpage = std::max(1, hs->pageStep());
    int hpages = 0;
    t.restart();
    for (int v = 0; v <= hs->maximum(); v += hpage, ++hpages) {
        hs->setValue(v);
        view->viewport()->grab();
        view->horizontalHeader()->viewport()->grab();
    }
    const double colsMs = Ms(t);

    // Two header sorts on a numeric column (ascending, then descending).
    t.restart();
    view->OnHeaderDblClk(0, 13);
    view->viewport()->grab();
    view->OnHeaderDblClk(0, 13);
    view->viewport()->grab();
    const double sortMs = Ms(t);

    // Every column narrowed below its figures' width, so that most cells drawn are fitted:
    // their decimals rounded off, or hashes.
    for (int c = 1; c <= view->columnCount; ++c)
        view->SetColWidth(c, 36);
    hs->setValue(0);
    int narrowPages = 0;
    t.restart();
    for (int v = 0; v <= vs->maximum(); v += page, ++narrowPages) {
        vs->setValue(v);
        view->viewport()->grab();
    }
    const double narrowMs = Ms(t);

    // The header size hints the view asks for at every layout, beside measuring the sections.
    QHeaderView* headers[] = {view->horizontalHeader(), view->verticalHeader()};
    t.restart();
    int hintSum = 0;
    for (int i = 0; i < 20; ++i)
        for (QHeaderView* h : headers)
            hintSum += h->sizeHint().height() + h->sizeHint().width();
    const double hintMs = Ms(t) / 20;
    t.restart();
    for (int i = 0; i < 20; ++i)
        for (QHeaderView* h : headers) {
            h->resizeSection(0, h->sectionSize(0)); // drops the header's cached hint
            hintSum += h->QHeaderView::sizeHint().height() + h->QHeaderView::sizeHint().width();
        }
    const double measuredMs = Ms(t) / 20;

    std::printf("companies: %d, columns: %d, visible: %d rows x %d columns\n", view->VisibleCount(),
                view->columnCount, view->viewport()->height() / std::max(1, view->GetDefaultRowHeight()),
                view->viewport()->width() / std::max(1, view->GetDefaultColWidth()));
    std::printf("open window (load static.kwd + grid model + initial update): %.1f ms\n", openMs);
    std::printf("first paint: %.1f ms\n", firstPaintMs);
    std::printf("scroll all rows: %d pages in %.1f ms (%.2f ms per page)\n", pages, rowsMs, rowsMs / pages);
    std::printf("scroll all columns: %d pages in %.1f ms (%.2f ms per page)\n", hpages, colsMs, colsMs / hpages);
    std::printf("two header sorts with repaint: %.1f ms\n", sortMs);
    std::printf("scroll all rows, columns narrowed: %d pages in %.1f ms (%.2f ms per page)\n", narrowPages, narrowMs,
                narrowMs / narrowPages);
    std::printf("header size hints: %.3f ms (measuring every section: %.3f ms)%s\n", hintMs, measuredMs,
                hintSum == 0 ? " (no headers)" : "");
    return 0;
}
