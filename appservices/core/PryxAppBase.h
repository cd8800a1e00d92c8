#pragma once
// The application object's state that every subsystem reaches: the settings record,
// the window kind to open next and the "next window" members, and the requests to
// open a window. The widget side (CPryxApp in app/ui) derives from this class and
// opens the windows; core code and tests reach it through theApp() and may register
// a window opener of their own.
#include "appservices/core/AppSettings.h"
#include "appservices/core/DocType.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <utility>
#include <vector>

class CTextToSpeech;

// One company to chart, filled by the chart chooser and the company list.
struct ChartCompany {
    int unused = 0;
    int companyId = 0;
    QString name;
    QString ticker;
};

class CPryxAppBase {
public:
    static constexpr int kCompanyRecordSize = 1192;
    static constexpr int kRecordBuffers = 10;
    static constexpr int kMaxChartCompanies = 10;
    static constexpr int kMarketAverages = 14;

    // The most recently constructed application object becomes theApp() until it is destroyed.
    CPryxAppBase();
    virtual ~CPryxAppBase();
    CPryxAppBase(const CPryxAppBase&) = delete;
    CPryxAppBase& operator=(const CPryxAppBase&) = delete;

    AppSettings& Settings() { return m_settings; }
    const AppSettings& Settings() const { return m_settings; }

    // Opens a window of the kind in m_DocType (which keeps its value afterwards).
    // Kinds without a template (-1, 9, anything else) open nothing.
    virtual void OnFileNew();

    // Opens `url` (an address or a local HTML/PDF path) in a new web window, titled by the address.
    void OpenWebPage(const QString& url);

    // Title of a web window showing `url`: "Web Browser" unless a known fragment names it.
    static QString WebPageTitle(const QString& url);

    // Registered opener for the base OnFileNew (used where no window machinery exists,
    // e.g. in tests of other subsystems). Receives the kind (0..8).
    using WindowOpener = std::function<void(int docType)>;
    void SetWindowOpener(WindowOpener opener) { m_windowOpener = std::move(opener); }

    // The windows that show the data dates of the settings ("Weekly as of", "Prices as of")
    // write them again whenever one changes (new intraday prices, the data files read after
    // an update): shown only as a window opened, two windows would name two dates. `write`
    // is called while `window` lives.
    void OnDataDatesChanged(QObject* window, std::function<void()> write);
    // Said by whoever changed the settings' data dates.
    void DataDatesChanged();

    // State.
    AppSettings m_settings;
    QString m_strNextUrl;              // next web, PDF or alert window's address or file path
    int m_DocType = doctype::None;     // window kind OnFileNew opens next
    int m_ReportPage = -1;             // page the next Profile Report window selects
    QString m_strNextTitle;            // title, or company name, of the next window
    QString m_strNextTicker;           // ticker of the next chart window
    int m_nNextCompanyId = 0;          // company id of the next chart window
    int m_nChartCount = 0;             // valid entries of m_ChartList
    std::array<QByteArray, kRecordBuffers> m_RecordBuffers;     // each kCompanyRecordSize bytes
    std::array<ChartCompany, kMaxChartCompanies> m_ChartList;
    QByteArray m_CurrentRecord;        // kCompanyRecordSize bytes: the company of the next report/detail window
    std::array<float, kMarketAverages> m_MarketAverages{};
    QPointer<QObject> m_pCurrentWebView;  // the web view the address box navigates (never a closed one)
    CTextToSpeech* m_pSpeech = nullptr;   // the main frame's speech object, while there is one
    QString m_strCompanyComboText;     // the company-name box text its Enter hands to the company list (command 1089)
    int m_ShowMaximized = 1;
    int m_QLWindowOpen = 0;
    int m_ShowTipsAtStartup = 1;
    int m_TipToShow = 1;

protected:
    WindowOpener m_windowOpener;

private:
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_dateWindows;
    CPryxAppBase* m_previous = nullptr;
};

// The application object.
CPryxAppBase& theApp();
