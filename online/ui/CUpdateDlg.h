#pragma once
// The Online Update window: the sheet CUpdateDlg with its "Update Now" page and, when
// opened by the Updates command, its "Schedule Update" page. A run of the Update Now page
// goes on a worker thread; the page shows its progress and asks its questions on the
// user-interface thread, reloads the company list and tells the main frame when done.
// Closing the window during a run cancels the run and closes once it has ended.
#include "online/core/OnlineUpdate.h"
#include "online/core/UpdateSchedule.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct AppSettings;
class DateField;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QTimer;

// What the page needs of the application beyond the settings.
struct UpdateHooks {
    std::function<void()> reloadCompanyList;   // free and load the main frame's company list
    std::function<bool()> qlWindowOpen;        // a company list spreadsheet is open
    bool unattended = false;                   // "-U": no questions, progress to standard error
};

// The page's transfer animation: a ring of dots whose bright one goes round while the
// archives are checked and transferred.
class TransferAnimation : public QWidget {
    Q_OBJECT
public:
    explicit TransferAnimation(QWidget* parent = nullptr);
    void Play();
    void Stop();
    bool IsPlaying() const;
    int Frame() const { return m_frame; }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_frame = 0;
};

// The page's status line: room for the same number of lines whatever it says, and no width
// of its own, so that the window keeps its size while a run goes on. An address too long for
// a line shows its beginning and its end with "…" between, never broken after "http://"; a
// text longer than the lines ends in "…". A line that shows less has the whole text as its tip.
class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(int lines, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);
    // The lines shown at the present width.
    QStringList Lines() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateTip();
    QString m_text;
    int m_lines;
};

class PPageUpdateNow : public QWidget {
    Q_OBJECT
public:
    PPageUpdateNow(AppSettings& settings, UpdateHooks hooks, QWidget* parent = nullptr);
    ~PPageUpdateNow() override;

    int m_bAutoStart = 0;            // start a run at the next tick of the start timer
    int m_nAutoStartMs = 2000;       // the start timer's period
    bool m_bRefresh = false;
    QString m_strStatus;

    void OnRunUpdateNow();
    void OnCancelUpdate();
    bool IsRunning() const { return m_running; }
    // The outcome of the last run (valid once a run ended).
    const onlineupdate::Outcome& LastOutcome() const { return m_outcome; }
    bool RunSucceeded() const { return m_ran && m_outcome.success; }

    StatusLine* StatusLabel() const { return m_status; }
    QLabel* FilesLabel() const { return m_files; }
    QCheckBox* RefreshBox() const { return m_refresh; }
    QPushButton* RunButton() const { return m_run; }
    QPushButton* CancelButton() const { return m_cancelButton; }
    QProgressBar* AllFilesBar() const { return m_allBar; }
    QProgressBar* CurrentFileBar() const { return m_currentBar; }
    QLabel* CurrentBytesLabel() const { return m_currentBytes; }
    QLabel* TotalBytesLabel() const { return m_totalBytes; }
    QLabel* RateLabel() const { return m_rateText; }
    QLabel* RemainingLabel() const { return m_remaining; }
    TransferAnimation* Animation() const { return m_animation; }

    // The request of a run, from the settings and the profile.
    onlineupdate::Request BuildRequest() const;

signals:
    // The run is over (after the reload); the sheet closes on it.
    void RunFinished(bool success);
    // The status line now says `text`.
    void StatusChanged(const QString& text);
    // The figures and bars now show the run's progress as last reported.
    void ProgressShown();

private:
    void UpdateProgress();
    void ShowProgress(const onlineupdate::Progress& p);
    void OnStartTimer();
    void Finish(const onlineupdate::Outcome& outcome, const AppSettings& stamps);
    void SetStatus(const QString& text);

    struct Shared {
        std::mutex mutex;
        onlineupdate::Progress progress;
        std::atomic<bool> cancel{false};
    };

    AppSettings& m_settings;
    UpdateHooks m_hooks;
    std::shared_ptr<Shared> m_shared;
    onlineupdate::Outcome m_outcome;
    bool m_running = false;
    bool m_ran = false;
    QElapsedTimer m_clock;
    double m_rate = 0;
    QTimer* m_progressTimer = nullptr;
    QTimer* m_startTimer = nullptr;

    StatusLine* m_status = nullptr;
    TransferAnimation* m_animation = nullptr;
    QLabel* m_files = nullptr;
    QCheckBox* m_refresh = nullptr;
    QProgressBar* m_currentBar = nullptr;
    QLabel* m_currentBytes = nullptr;
    QLabel* m_rateText = nullptr;
    QProgressBar* m_allBar = nullptr;
    QLabel* m_totalBytes = nullptr;
    QLabel* m_remaining = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

class PPageUpdateSchedule : public QWidget {
    Q_OBJECT
public:
    explicit PPageUpdateSchedule(AppSettings& settings, QWidget* parent = nullptr);

    void OnScheduleKindChanged();
    // Registers the job; false (and the message) when it could not be.
    bool OnRunWhenScheduled();
    // When the job would first run if submitted now (a one-time job: the minute and the day
    // it runs); invalid, with `error` set, for a time that cannot be read.
    QDateTime Start(QString* error) const;

    // The back end (tests record its commands) and the clock.
    std::function<updateschedule::Scheduler()> m_makeScheduler;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    QString m_program;  // the program the job starts; empty: this executable

    QComboBox* KindCombo() const { return m_kind; }
    QTimeEdit* TimeEdit() const { return m_time; }
    DateField* DateEdit() const { return m_date; }
    QLabel* SummaryLabel() const { return m_summary; }
    QLabel* UnitText() const { return m_unit; }
    QLineEdit* CountEdit() const { return m_count; }
    QGroupBox* Group() const { return m_group; }
    QPushButton* SubmitButton() const { return m_submit; }

signals:
    void Submitted();

private:
    AppSettings& m_settings;
    QLabel* m_summary = nullptr;
    QComboBox* m_kind = nullptr;
    QTimeEdit* m_time = nullptr;
    DateField* m_date = nullptr;
    QGroupBox* m_group = nullptr;
    QLineEdit* m_count = nullptr;
    QLabel* m_unit = nullptr;
    QPushButton* m_submit = nullptr;
};

class CUpdateDlg : public QDialog {
    Q_OBJECT
public:
    // Caption "Marrowby Online Update"; with `withSchedule` the Schedule Update page too.
    CUpdateDlg(AppSettings& settings, UpdateHooks hooks, bool withSchedule, QWidget* parent = nullptr);
    ~CUpdateDlg() override;

    PPageUpdateNow* UpdateNowPage() const { return m_page; }
    PPageUpdateSchedule* SchedulePage() const { return m_schedule; }
    QTabWidget* Tabs() const { return m_tabs; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    PPageUpdateNow* m_page = nullptr;
    PPageUpdateSchedule* m_schedule = nullptr;
    QTabWidget* m_tabs = nullptr;
    bool m_closeWhenDone = false;
};
