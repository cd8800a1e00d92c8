/*
 * Builds a window with a grid of the portfolio's transactions and prints that grid on request. The
 * constructor lays out the labels, grid and buttons, then fills the rows from the view's document
 * model; printing takes the title label and the grid as they stand. Nothing here refills the grid
 * when the model changes: that takes another call to FillReport.
 */
#include "portfolio/ui/CTransactionDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "platform/ui/GridPrinting.h"
#include "portfolio/core/HoldingPages.h"
#include "portfolio/ui/CGridListCtrl.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPushButton>
#include <QVBoxLayout>

CTransactionDlg::CTransactionDlg(CPortView& view, QWidget* parent) : QDialog(parent ? parent : &view), m_view(view)
{
    setWindowTitle(QStringLiteral("Transaction Report"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_title = new QLabel(QStringLiteral("Portfolio Management"));
    m_title->setAlignment(Qt::AlignCenter);
    // A stamp of 0 or less leaves the label blank; formatted, 0 would show a date around 1 January
    // 1970. The C locale keeps the month names English on every desktop.
    const int64_t stamp = theApp().Settings().intradayPricesDate;
    m_date = new QLabel(stamp > 0 ? QLocale::c().toString(QDateTime::fromSecsSinceEpoch(stamp).date(), QStringLiteral("MMM dd, yyyy"))
                                  : QString());
    top->addWidget(m_title, 1);
    top->addWidget(m_date);
    layout->addLayout(top);
    m_grid = new CGridListCtrl(QString());
    m_grid->SetHeaders(portfolio::TransactionReportHeaders());
    // These are column positions, so they must be kept in step with the order of
    // TransactionReportHeaders.
    m_grid->SetRightAligned({6, 7, 8, 9, 10});
    layout->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    auto* print = new QPushButton(QStringLiteral("&Print ..."));
    auto* close = new QPushButton(QStringLiteral("&Close"));
    // Keeps Enter from opening the print dialog: push buttons in a QDialog are auto-default unless
    // told otherwise, and Print comes first.
    print->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(print, &QPushButton::clicked, this, &CTransactionDlg::OnPrint);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 480);
    FillReport();
}


void CTransactionDlg::FillReport() { m_grid->SetRows(portfolio::TransactionReportRows(m_view.Document().Model())); }

void CTransactionDlg::OnPrint()
{
    std::unique_ptr<QPagedPaintDevice> device = gridprint::ChooseDevice(this, windowTitle());
    // No device means nothing is printed and no message appears.
    if (!device)
        return;
    gridprint::Page page;
    page.title = m_title->text();
    // The page carries the model's current time, not the price date shown in the window.
    page.dateText = gridprint::PrintDateText(m_view.Document().Model().Now());
    page.footer = gridprint::LegalNotice();
    page.fitToWidth = true;  // a few columns: the Total stays on the page of its row
    const Result r = gridprint::PrintGrid(*m_grid, *device, page, gridprint::StartFailureMessage());
    if (!r)
        prompts::Error(r.message);
}
