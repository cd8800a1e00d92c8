#include "online/ui/CUpdateDlg.h"

#include "appservices/core/AppSettings.h"
#include "online/core/ControlFile.h"
#include "online/core/OnlineFlags.h"
#include "online/core/ServerAddressing.h"
#include "online/ui/WorkerPrompt.h"
#include "platform/core/PostToThread.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/DateField.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <thread>

namespace {

const QString kCaption = QStringLiteral("Marrowby Online Update");

QLabel* Value(QWidget* parent)
{
    auto* l = new QLabel(QStringLiteral("0"), parent);
    l->setMinimumWidth(90);
    return l;
}

} // namespace

// ---------------------------------------------------------------- Update Now

PPageUpdateNow::PPageUpdateNow(AppSettings& settings, UpdateHooks hooks, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_hooks(std::move(hooks))
    , m_shared(std::make_shared<Shared>())
{
    g_bWriteControlFileOnExit = 1;
    g_bUpdateWindowOpen = 1;
    setWindowTitle(QStringLiteral("Update Now"));

    // Room for a long message's three lines.
    m_status = new StatusLine(3, this);
    m_animation = new TransferAnimation(this);
    m_files = new QLabel(this);
    m_refresh = new QCheckBox(QStringLiteral("&Refresh"), this);
    connect(m_refresh, &QCheckBox::toggled, this, [this](bool on) { m_bRefresh = on; });

    auto* current = new QGroupBox(QStringLiteral("Current File"), this);
    m_currentBar = new QProgressBar(current);
    m_currentBar->setRange(0, 100);
    m_currentBytes = Value(current);
    m_rateText = new QLabel(QStringLiteral("0.0"), current);
    // Room for any rate a run may reach, beside its unit: the window keeps its width as the
    // rate rises.
    m_rateText->setMinimumWidth(m_rateText->fontMetrics().horizontalAdvance(QStringLiteral("9999999.9")));
    m_rateText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* cl = new QGridLayout(current);
    cl->addWidget(m_currentBar, 0, 0, 1, 4);
    cl->addWidget(new QLabel(QStringLiteral("Bytes Transferred:"), current), 1, 0);
    cl->addWidget(m_currentBytes, 1, 1);
    cl->addWidget(new QLabel(QStringLiteral("Rate:"), current), 1, 2);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(m_rateText);
    rateRow->addWidget(new QLabel(QStringLiteral("KBps"), current));
    cl->addLayout(rateRow, 1, 3);

    auto* all = new QGroupBox(QStringLiteral("All Files"), this);
    m_allBar = new QProgressBar(all);
    m_allBar->setRange(0, 100);
    m_totalBytes = Value(all);
    m_remaining = new QLabel(QStringLiteral("00:00:00"), all);
    auto* al = new QGridLayout(all);
    al->addWidget(m_allBar, 0, 0, 1, 2);
    al->addWidget(new QLabel(QStringLiteral("Total Bytes Transferred:"), all), 1, 0);
    al->addWidget(m_totalBytes, 1, 1);
    al->addWidget(new QLabel(QStringLiteral("Estimated Time Remaining"), all), 2, 0);
    al->addWidget(m_remaining, 2, 1);

    m_run = new QPushButton(QStringLiteral("&Run Update Now"), this);
    m_cancelButton = new QPushButton(QStringLiteral("&Cancel Update"), this);
    m_cancelButton->setEnabled(false);
    connect(m_run, &QPushButton::clicked, this, &PPageUpdateNow::OnRunUpdateNow);
    connect(m_cancelButton, &QPushButton::clicked, this, &PPageUpdateNow::OnCancelUpdate);

    auto* top = new QHBoxLayout;
    top->addWidget(m_files, 1);
    top->addWidget(m_refresh);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_run);
    buttons->addWidget(m_cancelButton);
    auto* layout = new QVBoxLayout(this);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(m_animation, 0, Qt::AlignTop);
    statusRow->addWidget(m_status, 1);
    layout->addLayout(statusRow);
    layout->addLayout(top);
    layout->addWidget(current);
    layout->addWidget(all);
    layout->addLayout(buttons);

    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(500);
    connect(m_progressTimer, &QTimer::timeout, this, &PPageUpdateNow::UpdateProgress);
    m_startTimer = new QTimer(this);
    connect(m_startTimer, &QTimer::timeout, this, &PPageUpdateNow::OnStartTimer);
    // The start timer begins once the event loop runs, so that m_bAutoStart can be set after construction.
    QTimer::singleShot(0, this, [this] {
        m_startTimer->start(m_nAutoStartMs);
    });
}

PPageUpdateNow::~PPageUpdateNow()
{
    // A run still going gives up; its thread holds only the shared state.
    m_shared->cancel = true;
    g_bUpdateWindowOpen = 0;
}

void PPageUpdateNow::OnStartTimer()
{
    if (m_bAutoStart) {
        m_startTimer->stop();
        m_bAutoStart = 1;  // the run keeps it to know it was started automatically
        OnRunUpdateNow();
    }
}

void PPageUpdateNow::SetStatus(const QString& text)
{
    m_strStatus = text;
    m_status->setText(text);
    // Drawn now: on a small data folder "Updating files" and "Saving files" follow each other
    // before the window would draw on its own.
    m_status->repaint();
    emit StatusChanged(text);
    if (m_hooks.unattended) {
        // The status line shows an address alone while it is asked for; on the console that
        // line says what it is.
        const bool address = text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
        const QString line = address ? QStringLiteral("Fetching %1 ...").arg(text) : text;
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

onlineupdate::Request PPageUpdateNow::BuildRequest() const
{
    onlineupdate::Request r;
    r.zipPrepend = m_settings.zipPrepend;
    r.dataFolder = m_settings.dataFolder;
    r.version = Profile::User().GetInt(QStringLiteral("Settings"), QStringLiteral("Version"), 0);
    r.account = {m_settings.userId, m_settings.password};
    r.caFile = online::ServerConfig::FromProfile(Profile::User()).caFile;
    r.refresh = m_bRefresh;
    r.runStart = QDateTime::currentSecsSinceEpoch();
    return r;
}

void PPageUpdateNow::OnRunUpdateNow()
{
    if (m_running)
        return;
    m_running = true;
    m_startTimer->stop();
    SetStatus(QStringLiteral("Preparing files ... Please wait..."));
    m_refresh->setEnabled(false);
    m_run->setEnabled(false);
    m_cancelButton->setEnabled(true);
    m_files->clear();
    m_rate = 0;
    m_clock.start();
    m_progressTimer->start();
    m_animation->Play();
    m_shared->cancel = false;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->progress = {};
    }

    onlineupdate::Request request = BuildRequest();
    auto shared = m_shared;
    QPointer<PPageUpdateNow> self(this);
    const bool unattended = m_hooks.unattended;
    request.cancel = &shared->cancel;
    request.status = [self](const QString& text) {
        threads::PostTo(qApp, [self, text] {
            if (self)
                self->SetStatus(text);
        });
    };
    // The page looks every 500 ms; besides, an archive that begins or has come whole, and the
    // end of the transfers, are shown at once, so that the figures follow archives that come
    // faster than that.
    request.progress = [shared, self](const onlineupdate::Progress& p) {
        bool step = false;
        {
            std::lock_guard lock(shared->mutex);
            const onlineupdate::Progress& was = shared->progress;
            step = p.kind != was.kind || p.checked != was.checked || p.transferred != was.transferred
                || (p.currentSize > 0 && p.currentBytes >= p.currentSize && was.currentBytes < p.currentSize);
            shared->progress = p;
        }
        if (step)
            threads::PostTo(qApp, [self, p] {
                if (self && self->m_running)
                    self->ShowProgress(p);
            });
    };
    // With nobody at the screen a question is never repeated: the answer is No.
    request.askRetry = [shared, unattended](const QString& question) {
        if (unattended) {
            std::fprintf(stderr, "%s\n", question.toLocal8Bit().constData());
            return false;
        }
        return workerprompt::AskYesNo(question, QString(), &shared->cancel);
    };
    request.askIncomplete = request.askRetry;
    request.askProxy = [shared, unattended](QString& user, QString& password, const std::atomic<bool>*) {
        return !unattended && workerprompt::AskProxyCredentials(user, password, &shared->cancel);
    };

    // The run works on a copy of the settings; the stamps come back with the outcome.
    auto stamps = std::make_shared<AppSettings>(m_settings);
    std::thread([request, stamps, self] {
        const onlineupdate::Outcome outcome = onlineupdate::Run(request, *stamps);
        threads::PostTo(qApp, [self, outcome, stamps] {
            if (self)
                self->Finish(outcome, *stamps);
        });
    }).detach();
}

void PPageUpdateNow::OnCancelUpdate()
{
    if (m_running)
        m_shared->cancel = true;
}

void PPageUpdateNow::UpdateProgress()
{
    onlineupdate::Progress p;
    {
        std::lock_guard lock(m_shared->mutex);
        p = m_shared->progress;
    }
    ShowProgress(p);
}

void PPageUpdateNow::ShowProgress(const onlineupdate::Progress& p)
{
    if (p.checked > 0)
        m_files->setText(QStringLiteral("%1 files of 3 checked...").arg(p.checked));
    // The transfers are over once the files are being replaced.
    if (p.installSteps > 0)
        m_animation->Stop();
    // A run can be cancelled while the archives are checked and transferred; their unpacking,
    // the merge and the install that follow are not broken off from here.
    if (p.transferred)
        m_cancelButton->setEnabled(false);
    m_currentBar->setValue(p.currentSize > 0 ? int(std::min<qint64>(100, p.currentBytes * 100 / p.currentSize)) : 0);
    m_currentBytes->setText(QString::number(p.currentBytes));
    m_totalBytes->setText(QString::number(p.totalReceived));
    if (p.totalExpected > 0)
        m_allBar->setValue(int(std::min<qint64>(100, p.totalReceived * 100 / p.totalExpected)));
    // Kilobytes a second since the checks began: while the archives come, to this moment;
    // once they are in, to the end of the last one, so that the unpacking after them does not
    // lower the rate the run had. From the milliseconds: a run under a second has a rate too.
    const qint64 ms = p.transferred ? p.elapsedMs : std::max(p.elapsedMs, m_clock.isValid() ? m_clock.elapsed() : 0);
    if (ms > 0 && p.totalReceived > 0)
        m_rate = double(p.totalReceived) / double(ms);
    if (m_rate > 0) {
        const qint64 remainingBytes = std::max<qint64>(0, p.totalExpected - p.totalReceived);
        const int left = int(remainingBytes * 0.001 / m_rate);
        m_rateText->setText(QString::number(m_rate, 'f', 1));
        m_remaining->setText(QTime(0, 0).addSecs(left % 86400).toString(QStringLiteral("HH:mm:ss")));
    }
    // Drawn now: the next step may follow before the window would draw on its own.
    repaint();
    emit ProgressShown();
}

void PPageUpdateNow::Finish(const onlineupdate::Outcome& outcome, const AppSettings& stamps)
{
    m_running = false;
    m_ran = true;
    m_outcome = outcome;
    m_progressTimer->stop();
    UpdateProgress();
    m_animation->Stop();
    m_cancelButton->setEnabled(false);
    if (m_strStatus != outcome.status)
        SetStatus(outcome.status);
    if (outcome.cancelled) {
        g_bWriteControlFileOnExit = 0;
    } else {
        m_settings.lastMonthlyUpdate = stamps.lastMonthlyUpdate;
        m_settings.lastWeeklyUpdate = stamps.lastWeeklyUpdate;
        m_settings.lastDailyUpdate = stamps.lastDailyUpdate;
        if (outcome.success && g_bWriteControlFileOnExit)
            WriteControlFile(m_settings);
        for (const QString& message : outcome.merge.messages)
            prompts::Show(message, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        if (outcome.merged) {
            if (m_hooks.reloadCompanyList)
                m_hooks.reloadCompanyList();
            // The open lists hold the company data they were opened with.
            if (!m_bAutoStart && m_hooks.qlWindowOpen && m_hooks.qlWindowOpen())
                prompts::Info(QStringLiteral("Update Complete.\n\nTo load latest data you should close any Q & L spreadsheets and reopen them."));
            if (g_hUpdateNotifyWnd)
                QMetaObject::invokeMethod(g_hUpdateNotifyWnd, "OnDataFilesChanged", Qt::QueuedConnection);
        }
    }
    if (!outcome.success && !outcome.cancelled && !m_hooks.unattended && !m_bAutoStart)
        prompts::Show(outcome.status, kCaption, prompts::Buttons::Ok, prompts::Icon::Warning);
    if (!m_bAutoStart) {
        m_refresh->setEnabled(true);
        m_run->setEnabled(true);
    }
    emit RunFinished(outcome.success);
}

// ---------------------------------------------------------------- Status line

StatusLine::StatusLine(int lines, QWidget* parent)
    : QWidget(parent)
    , m_lines(std::max(1, lines))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void StatusLine::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // Read whole by a screen reader, as a label's text is.
    setAccessibleName(text);
    UpdateTip();
    update();
}

QStringList StatusLine::Lines() const
{
    const QFontMetrics metrics = fontMetrics();
    const int width = std::max(1, contentsRect().width());
    // Word by word; a word wider than a line (an address) keeps its two ends on one line.
    QStringList lines;
    QString line;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (QString word : m_text.split(spaces, Qt::SkipEmptyParts)) {
        if (metrics.horizontalAdvance(word) > width)
            word = metrics.elidedText(word, Qt::ElideMiddle, width);
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
        } else {
            lines << line;
            line = word;
        }
    }
    if (!line.isEmpty())
        lines << line;
    if (lines.size() > m_lines) {
        const QString rest = lines.mid(m_lines - 1).join(QLatin1Char(' '));
        lines.resize(m_lines);
        lines.last() = metrics.elidedText(rest, Qt::ElideRight, width);
    }
    return lines;
}

QSize StatusLine::sizeHint() const
{
    // No width of its own: the longest address would otherwise widen the window.
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), fontMetrics().lineSpacing() * m_lines + margins.top() + margins.bottom());
}

QSize StatusLine::minimumSizeHint() const { return sizeHint(); }

void StatusLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          Lines().join(QLatin1Char('\n')), foregroundRole());
}

void StatusLine::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateTip();
}

void StatusLine::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        UpdateTip();
    }
}

void StatusLine::UpdateTip()
{
    const QString shown = Lines().join(QLatin1Char(' '));
    setToolTip(shown == m_text.simplified() ? QString() : m_text);
}

// ---------------------------------------------------------------- Transfer animation

TransferAnimation::TransferAnimation(QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(32, 32);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % 8;
        update();
    });
}

void TransferAnimation::Play()
{
    m_timer->start();
    update();
}

void TransferAnimation::Stop()
{
    m_timer->stop();
    update();
}

bool TransferAnimation::IsPlaying() const { return m_timer->isActive(); }

void TransferAnimation::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor on = palette().color(QPalette::Highlight);
    const QColor off = palette().color(QPalette::Mid);
    for (int n = 0; n < 8; ++n) {
        // The bright dot and a fading tail behind it while playing; a quiet ring otherwise.
        const int behind = (m_frame - n + 8) % 8;
        QColor color = off;
        if (IsPlaying() && behind < 3) {
            color = on;
            color.setAlphaF(1.0 - behind * 0.3);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.save();
        painter.rotate(n * 45.0);
        painter.drawEllipse(QPointF(0, -11), 3.0, 3.0);
        painter.restore();
    }
}

// ---------------------------------------------------------------- Schedule Update

PPageUpdateSchedule::PPageUpdateSchedule(AppSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
{
    setWindowTitle(QStringLiteral("Schedule Update"));
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_kind = new QComboBox(this);
    m_kind->addItems({QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly"), QStringLiteral("One Time Only")});
    m_kind->setCurrentIndex(0);
    const QDateTime now = QDateTime::currentDateTime();
    m_time = new QTimeEdit(now.time(), this);
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_time->setAlignment(Qt::AlignRight);
    // Typed as the user's locale writes a date, shown with the year in full.
    m_date = new DateField(now.date(), this);
    m_date->Edit()->setAlignment(Qt::AlignRight);
    m_group = new QGroupBox(this);
    m_count = new QLineEdit(QStringLiteral("1"), m_group);
    // Read through the one reader of typed figures on Run When Scheduled: a validator of the
    // desktop's locale would drop a "." it takes for a thousands mark ("2.5" became 25).
    m_count->setAlignment(Qt::AlignRight);
    m_count->setMaximumWidth(60);
    m_unit = new QLabel(m_group);
    auto* gl = new QHBoxLayout(m_group);
    auto* every = new QLabel(QStringLiteral("&Every"), m_group);
    every->setBuddy(m_count);
    gl->addWidget(every);
    gl->addWidget(m_count);
    gl->addWidget(m_unit);
    gl->addStretch(1);
    m_submit = new QPushButton(QStringLiteral("&Run When Scheduled"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Schedule Update:"), m_kind);
    form->addRow(QStringLiteral("&To Start:"), m_time);
    form->addRow(QStringLiteral("&Beginning:"), m_date);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addLayout(form);
    layout->addWidget(m_group);
    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_submit);
    layout->addLayout(buttons);

    connect(m_kind, &QComboBox::currentIndexChanged, this, &PPageUpdateSchedule::OnScheduleKindChanged);
    connect(m_time, &QTimeEdit::timeChanged, this, &PPageUpdateSchedule::OnScheduleKindChanged);
    connect(m_date->Edit(), &QLineEdit::textChanged, this, &PPageUpdateSchedule::OnScheduleKindChanged);
    connect(m_submit, &QPushButton::clicked, this, &PPageUpdateSchedule::OnRunWhenScheduled);
    // The summary of a one-time job follows the clock while the page is open.
    auto* clock = new QTimer(this);
    clock->setInterval(1000);
    connect(clock, &QTimer::timeout, this, [this] {
        if (m_kind->currentIndex() == updateschedule::kOnce)
            OnScheduleKindChanged();
    });
    clock->start();
    m_makeScheduler = [] {
        return updateschedule::Scheduler(updateschedule::RunProcess, updateschedule::Scheduler::DefaultUnitFolder(),
                                         updateschedule::Scheduler::SystemdRunsForUser());
    };
    OnScheduleKindChanged();
}

QDateTime PPageUpdateSchedule::Start(QString* error) const
{
    const QDateTime now = m_now();
    QDateTime start = updateschedule::NextStartTime(m_time->time().toString(QStringLiteral("HH:mm")), now, error);
    const int kind = m_kind->currentIndex();
    if (!start.isValid() || (kind != updateschedule::kOnce && kind >= 0))
        return start;
    // No run before the Beginning day.
    if (m_date->date() > start.date())
        start = QDateTime(m_date->date(), start.time());
    // The minute the clock is in has begun: a job for it would first run a year later (cron)
    // or never (a timer already elapsed), so it starts at the next minute.
    if (start <= now)
        start = start.addSecs(60);
    return start;
}

void PPageUpdateSchedule::OnScheduleKindChanged()
{
    const int kind = m_kind->currentIndex();
    if (kind < 0)
        return;
    const bool counted = kind != updateschedule::kOnce;
    m_count->setEnabled(counted);
    m_unit->setText(updateschedule::UnitLabel(kind));
    m_unit->setEnabled(counted);
    m_group->setTitle(updateschedule::GroupCaption(kind));
    // A one-time job's summary names the minute and the day it runs, as the clock moves on.
    const QDateTime start = kind == updateschedule::kOnce ? Start(nullptr) : QDateTime();
    if (start.isValid())
        m_summary->setText(updateschedule::SummaryText(start.time(), kind, start.date()));
    else
        m_summary->setText(updateschedule::SummaryText(m_time->time(), kind, m_date->date()));
}

bool PPageUpdateSchedule::OnRunWhenScheduled()
{
    // A Beginning that is no date is said, and the sheet stays open with the text to mend.
    if (m_date->Refused())
        return false;
    int count = 1;
    if (m_count->isEnabled() && !TakeInt(m_count, 1, 999, &count))
        return false;
    QString error;
    QDateTime start = Start(&error);
    if (!start.isValid()) {
        std::fprintf(stderr, "%s", error.toLocal8Bit().constData());
        return false;  // the sheet stays open
    }
    updateschedule::Scheduler scheduler = m_makeScheduler();
    // Nothing to schedule with: one message saying what is missing.
    if (const QString missing = scheduler.Missing(); !missing.isEmpty()) {
        prompts::Show(missing, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    // cron starts a job with the few variables the line sets: without the session's bus it
    // cannot read the password saved in the keyring (Log On's Save Password), and the update
    // could not log on.
    if (!scheduler.UsesSystemd() && Profile::User().GetInt(QStringLiteral("Settings"), QStringLiteral("SavePassword"), 0) != 0) {
        prompts::Show(QStringLiteral("The update was not scheduled: without systemd for your user it would be started by cron, "
                                     "outside your desktop session, where the keyring holding your saved password cannot be "
                                     "reached, so it could not log on. Scheduled updates need systemd running for your user."),
                      QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    updateschedule::Job job;
    job.program = m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program;
    job.arguments = {QStringLiteral("-U")};
    const int kind = m_kind->currentIndex();
    if (kind == updateschedule::kOnce || kind < 0) {
        job.schedule = {updateschedule::kOnce, 1, start.date(), start.time()};
    } else {
        // Every `count` days, weeks or months from the Beginning day, at the time chosen.
        job.schedule = {kind, count, m_date->date(), start.time()};
    }
    job.environment = updateschedule::ProfileEnvironment();
    const Result submitted = scheduler.Submit(job);
    if (!submitted) {
        std::fprintf(stderr, "%s\n", submitted.message.toLocal8Bit().constData());
        // The system's reason goes with the message: on a desktop without crontab or a user
        // systemd no earlier job is to blame.
        QString text = QStringLiteral("Job could not be submitted. Be sure you don't already have a job scheduled to run.");
        if (!submitted.message.isEmpty())
            text += QStringLiteral("\n\n") + submitted.message;
        prompts::Show(text);
    }
    emit Submitted();
    return bool(submitted);
}

// ---------------------------------------------------------------- the sheet

CUpdateDlg::CUpdateDlg(AppSettings& settings, UpdateHooks hooks, bool withSchedule, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(kCaption);
    m_tabs = new QTabWidget(this);
    m_page = new PPageUpdateNow(settings, std::move(hooks), m_tabs);
    m_tabs->addTab(m_page, m_page->windowTitle());
    if (withSchedule) {
        m_schedule = new PPageUpdateSchedule(settings, m_tabs);
        m_tabs->addTab(m_schedule, m_schedule->windowTitle());
        connect(m_schedule, &PPageUpdateSchedule::Submitted, this, &QDialog::reject);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    connect(m_page, &PPageUpdateNow::RunFinished, this, [this] {
        m_closeWhenDone = false;
        QDialog::reject();
    });
}

CUpdateDlg::~CUpdateDlg() = default;

void CUpdateDlg::closeEvent(QCloseEvent* event)
{
    if (m_page->IsRunning()) {
        // Never wait here for the run: cancel it and close when it has ended.
        m_closeWhenDone = true;
        m_page->OnCancelUpdate();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CUpdateDlg::reject()
{
    if (m_page->IsRunning()) {
        m_closeWhenDone = true;
        m_page->OnCancelUpdate();
        return;
    }
    QDialog::reject();
}
