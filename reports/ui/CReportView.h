#pragma once
// The Profile Report window: eight tabbed pages of one company. A tab builds its page
// the first time it comes to front; Back, Forward, Stop, Refresh and Print act on the
// page in front.
#include "platform/core/CDocument.h"
#include "platform/core/CommandTarget.h"
#include "platform/ui/PrintDialogHook.h"

#include <QTabWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <QPointer>
#include <QString>
#include <memory>

class CReportPage;
class PagePrintJob;
class ReportBrowser;

class CReportDoc : public CDocument {
public:
    // The window title is the next-window title of the application (the company name).
    void SetTitle(const QString& proposed) override;
};

class CTabbedReportDlg : public QTabWidget {
    Q_OBJECT
public:
    explicit CTabbedReportDlg(QWidget* parent = nullptr) : QTabWidget(parent) {}
    CReportPage* ActivePage() const;

protected:
    // Every resize brings the page of the application's report-page index to the front
    // again (-1 counts as 0).
    void resizeEvent(QResizeEvent* event) override;
};

class CReportView : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    static constexpr int kPageCount = 8;
    static constexpr int kCmdStop = 35300;
    static constexpr int kCmdRefresh = 35301;
    static constexpr int kCmdBack = 35306;
    static constexpr int kCmdForward = 35307;
    static constexpr int kCmdPrint = 57607;

    explicit CReportView(CDocument& document, QWidget* parent = nullptr);
    ~CReportView() override;

    // Adds the pages and selects the page of the application's report-page index (-1
    // becomes 0). Only here: resizing never changes the tab.
    void OnInitialUpdate();

    CTabbedReportDlg* Sheet() const { return m_sheet; }
    CReportPage* Page(int index) const { return m_pages[size_t(index)]; }
    CReportPage* ActivePage() const { return m_sheet->ActivePage(); }

    void OnGoBack();
    void OnGoForward();
    void OnRefresh();
    void OnStop();
    void OnFilePrint();

    int m_bBack = 0;
    int m_bForward = 0;

    // The print dialog: true when the user chose to print (tests answer it).
    using PrintDialogRunner = PrintDialogHook::Runner;
    static void SetPrintDialogRunner(PrintDialogRunner runner);

private:
    void OnTabChanged(int index);

    CDocument& m_document;
    CTabbedReportDlg* m_sheet;
    std::array<CReportPage*, kPageCount> m_pages{};
    int m_current = -1;
    QPointer<PagePrintJob> m_printJob;  // the print of a page under way
};

// Factories of the window kind "Report" for its document template.
std::unique_ptr<CDocument> CreateReportDocument();
QWidget* CreateReportView(CDocument& document);
// The Report window's menu: the frame's menu with a Go menu; installs the chart window
// runner of CFundamentalChart.
void RegisterReportWindows(int reportMenuResourceId, int frameMenuResourceId);
