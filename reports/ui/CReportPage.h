#pragma once
// One tab of the Profile Report: its own copy of the company record, taken when the
// window opens, and a browser created the first time the tab comes to front, when the
// page writes its file into the temporary folder and shows it.
#include "companydb/core/CompanyRecord.h"
#include "companydb/core/HistoryRecords.h"
#include "reports/core/GeneralPage.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <optional>

class ReportBrowser;
class QPrinter;

class CReportPage : public QWidget {
    Q_OBJECT
public:
    CReportPage(QString caption, QString fileName, QWidget* parent = nullptr);

    const QString& Caption() const { return m_caption; }
    const QString& FileName() const { return m_fileName; }
    const CompanyRecord& Record() const { return m_record; }

    // Creates the browser and builds the page once (the tab's first time in front).
    void EnsureBuilt();
    bool IsBuilt() const { return m_browser != nullptr; }
    ReportBrowser* Browser() const { return m_browser; }

    // Builds the page file and sends the browser to it.
    virtual void BuildPage() = 0;
    // The page came to front / left the front.
    virtual void OnSetActive() {}
    virtual void OnKillActive() {}
    // Whether the browser's back/forward states reach the window.
    virtual bool ReportsCommandState() const { return true; }
    // A link of the page is about to be followed (the pages with chart links write the
    // chart page here); the navigation then goes on.
    virtual void OnBeforeNavigate2(const QUrl& url) { (void)url; }

    QString PagePath() const;

signals:
    void CommandStateChange(long command, bool enable);

protected:
    // Writes a page file of the temporary folder; shows `failureText` (warning) when it
    // cannot be written.
    bool WritePageFile(const QString& fileName, const HtmlPage& page, const QString& failureText);
    // Writes an outcome's page under the page's file name after showing its messages;
    // `failureText` is the message when the file cannot be created.
    bool WriteAndShow(const PageOutcome& outcome, const QString& failureText);

    CompanyRecord m_record{};

private:
    QString m_caption;
    QString m_fileName;
    ReportBrowser* m_browser = nullptr;
};

// Tab 0: the company snapshot; speaks the business description when it comes to front.
class CPPageGeneral : public CReportPage {
    Q_OBJECT
public:
    explicit CPPageGeneral(QWidget* parent = nullptr);
    void BuildPage() override;
    void OnSetActive() override;
    void OnKillActive() override;
    const QString& SpeechText() const { return m_strSpeech; }

private:
    QString m_strSpeech;
};

// Tab 1: current position and annual rates; its browser never changes Back and Forward.
class CPPageBalanceSheet : public CReportPage {
    Q_OBJECT
public:
    explicit CPPageBalanceSheet(QWidget* parent = nullptr);
    void BuildPage() override;
    bool ReportsCommandState() const override { return false; }
};

// Tabs 2 and 3: the annual tables whose row captions link to chart pages, drawn into
// chart.jpg and written when the link is followed.
class CPPageIncomeStatement : public CReportPage {
    Q_OBJECT
public:
    explicit CPPageIncomeStatement(QWidget* parent = nullptr);
    void BuildPage() override;
    void OnBeforeNavigate2(const QUrl& url) override;
    // Draws the row's chart and writes the chart page `fileName`.
    bool WriteChartPage(int width, int height, const QString& kind, const QString& title, int row, const QString& fileName);

private:
    std::optional<IncomeRecord> m_income;
    std::optional<LabelRecord> m_labels;
};

class CPPageHistorical : public CReportPage {
    Q_OBJECT
public:
    explicit CPPageHistorical(QWidget* parent = nullptr);
    void BuildPage() override;
    void OnBeforeNavigate2(const QUrl& url) override;
    bool WriteChartPage(int width, int height, const QString& kind, const QString& title, int row, const QString& fileName);

private:
    std::optional<IncomeRecord> m_income;
    std::optional<LabelRecord> m_labels;
};

// Tab 4: the consensus pages zn1-zn4 or earning.html; once built, the report-page index
// becomes 4.
class CPPageEarnings : public CReportPage {
    Q_OBJECT
public:
    explicit CPPageEarnings(QWidget* parent = nullptr);
    void BuildPage() override;
};

// Tab 5: the analyst's commentary in two columns, spoken when the tab comes to front.
class CPPageCommentary : public CReportPage {
    Q_OBJECT
public:
    explicit CPPageCommentary(QWidget* parent = nullptr);
    void BuildPage() override;
    void OnSetActive() override;
    void OnKillActive() override;
    const QString& SpeechText() const { return m_strSpeech; }

private:
    QString m_strSpeech;
};

// Tab 6: the supplement.
class CPPageSupplement : public CReportPage {
    Q_OBJECT
public:
    explicit CPPageSupplement(QWidget* parent = nullptr);
    void BuildPage() override;
};

// Tab 7: insiders, institutions and the funds that hold the stock.
class CPPageFundOwners : public CReportPage {
    Q_OBJECT
public:
    explicit CPPageFundOwners(QWidget* parent = nullptr);
    void BuildPage() override;
};
