#pragma once
// "Portfolio Summary Report": writes portfolio.html into the temporary folder afresh each
// time it opens and shows it in the browser that fills the dialog. No buttons of its own.
#include <QDialog>
#include <QString>

class CPortView;
class ReportBrowser;

class CPortfolioSummaryReportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPortfolioSummaryReportDlg(CPortView& view, QWidget* parent = nullptr);

    ReportBrowser* Browser() const { return m_browser; }
    // The page shown; empty when it could not be written ("Cannot open file" was shown).
    const QString& Path() const { return m_path; }

private:
    void BuildReport();

    CPortView& m_view;
    ReportBrowser* m_browser = nullptr;
    QString m_path;
};
