#pragma once
// The Report Generator: prints, for every company selected in the company list it was
// started from, one page per ticked section, in section order, without a print dialog.
// The selection and every loaded record are copied when a run starts, so the list may
// change (or another window come to front) while the run prints.
#include "companydb/core/CompanyRecord.h"
#include "reports/core/ReportSections.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class CQLView;
class QCheckBox;
class QComboBox;
class QEventLoop;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ReportPrintSink;

class CReportGenerator : public QDialog {
    Q_OBJECT
public:
    explicit CReportGenerator(CQLView& view, QWidget* parent = nullptr);
    ~CReportGenerator() override;

    // The companies a run prints: the selected whole rows (every visible row for the
    // whole table, or when the grid has neither a selection nor a current cell), copied.
    static std::vector<CompanyRecord> CollectSelection(CQLView& view);

    // The sink of a run; by default the printer or PDF file chosen in the dialog.
    using SinkFactory = std::function<std::unique_ptr<ReportPrintSink>(CReportGenerator& dialog)>;
    static void SetSinkFactory(SinkFactory factory);

    QCheckBox* Check(reportgen::Section section) const { return m_checks[size_t(section)]; }
    QProgressBar* Progress() const { return m_progress; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    bool IsRunning() const { return m_running; }
    // The sink of the last run.
    ReportPrintSink* Sink() const { return m_sink.get(); }

    // Runs the report for the current selection (the OK button). Only a run that printed
    // every page goes out; one cancelled or stopped sends nothing and says so.
    void OnOK();
    // Stops a run where it stands (the Cancel button, the program's ending): nothing of it is
    // printed, and a file it was to replace stays as it was.
    void OnCancelRun();

    // Longest wait for one page to be printed.
    static constexpr int kPageTimeoutMs = 60000;

protected:
    void reject() override;

private:
    std::unique_ptr<ReportPrintSink> MakeSink();
    bool PrintFile(ReportPrintSink& sink, const QString& path);
    void OnBrowsePdf();

    CQLView& m_view;
    std::array<QCheckBox*, reportgen::kSectionCount> m_checks{};
    QProgressBar* m_progress = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    QComboBox* m_printer = nullptr;
    QLineEdit* m_pdfPath = nullptr;
    std::unique_ptr<ReportPrintSink> m_sink;
    bool m_running = false;
    bool m_cancelRequested = false;
    QEventLoop* m_pageLoop = nullptr;  // the wait for the page in progress
};
