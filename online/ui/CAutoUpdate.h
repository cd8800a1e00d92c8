#pragma once
// The program update offer: a link to the release notes, "Remind me in N days.", and
// "Update Now", which downloads the program package with a progress bar and an Abort
// button. The package is kept only when it is complete and signed by the publisher;
// it is never started (the caller tells the user where it is).
#include "online/core/ProgramUpdate.h"

#include <QDateTime>
#include <QDialog>
#include <atomic>
#include <functional>

struct AppSettings;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class SECRichHyperlink;

class CAutoUpdate : public QDialog {
    Q_OBJECT
public:
    explicit CAutoUpdate(AppSettings& settings, QWidget* parent = nullptr);
    ~CAutoUpdate() override;

    // Accepted after "Update Now" (also when the download failed or was aborted),
    // rejected after "Skip".
    int DoModal();

    // The release notes on the account's web server, without any credentials.
    QString ReleaseNotesUrl() const;
    // The checked package after a successful "Update Now"; empty otherwise.
    QString PackagePath() const { return m_packagePath; }

    // Writes now + remind days to AutoUpdate\Year, Month, Day.
    void StoreRemindDate();
    static QDate RemindDate(const QDateTime& now, int days);

    void OnOK();
    void OnCancel();

    int m_nRemindDays = 2;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTime(); };
    // The download itself (tests may wrap it).
    std::function<programupdate::Result(const programupdate::Request&)> m_download = programupdate::Download;

    SECRichHyperlink* Link() const { return m_link; }
    QLineEdit* DaysEdit() const { return m_days; }
    QProgressBar* Progress() const { return m_progress; }
    QPushButton* UpdateButton() const { return m_update; }
    QPushButton* SkipButton() const { return m_skip; }

protected:
    void reject() override;

private:
    programupdate::Request BuildRequest();
    void DownloadUpdate();

    AppSettings& m_settings;
    SECRichHyperlink* m_link = nullptr;
    QLineEdit* m_days = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_update = nullptr;
    QPushButton* m_skip = nullptr;
    QString m_packagePath;
    int m_bAbortRequested = 0;
    int m_bDownloading = 0;
    std::atomic<bool> m_cancel{false};
};
