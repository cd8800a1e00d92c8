#pragma once
// The frame of a company list window: the view, a status bar with the number of
// companies shown and two boxes with the data dates, and the mutex by which the
// intraday prices thread and a closing window keep out of each other's way.
#include "platform/ui/CMDIChildWnd.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CQLDoc;
class CQLView;
class QLineEdit;
class MyStatusBar;

class CQLChildFrame;

// What a worker thread holds of a company list frame. It outlives the frame, so a
// worker that took it from the frame list can still take the frame's mutex, read
// `closing` and ask for status texts, which do nothing once the frame has gone.
// While a worker holds `mutex` and finds `closing` still 0, the frame and its view stay:
// a close sets `closing` first and then waits for the mutex. A link found closing is
// to be let go without touching its frame's records.
struct CQLFrameLink : std::enable_shared_from_this<CQLFrameLink> {
    std::mutex mutex;
    std::atomic<int> closing{0};
    QPointer<CQLChildFrame> frame;  // read on the user-interface thread only

    // CQLChildFrame::ShowQuotesUpdating and UpdateStatusText, from any thread.
    void ShowQuotesUpdating();
    void UpdateStatusText();
};

class CQLChildFrame : public CMDIChildWnd {
    Q_OBJECT
public:
    explicit CQLChildFrame(QWidget* parent = nullptr);
    ~CQLChildFrame() override;

    // Builds the status bar with its panes and date boxes around the view, registers
    // the frame with the intraday prices thread, then runs the view's initial update.
    void OnInitialUpdate() override;
    // The status bar and its panes around the view (the first part of the above).
    bool OnCreateClient();

    // "Updating ... (Quotes delayed at least 20 minutes)" in the first pane; nothing
    // once the frame is closing. A worker calls it through the frame's link.
    void ShowQuotesUpdating();
    // Rewrites the two dates and "%d Records"; nothing once the frame is closing.
    // A worker calls it through the frame's link.
    void UpdateStatusText();

    // The first pane.
    void SetMessageText(const QString& text);
    QString MessageText() const;
    QString WeeklyText() const;
    QString PricesText() const;
    MyStatusBar* StatusBar() const { return m_statusBar; }

    // " Weekly as of: 01/09/04" and " Prices as of: 01/09/04 03:45 PM" in local time.
    static QString FormatWeekly(int64_t weeklyDataDate);
    static QString FormatPrices(int64_t intradayPricesDate);

    // The open company list frames, in the order they opened (user-interface thread).
    static QList<CQLChildFrame*> Frames();
    // The same for a worker thread (the intraday prices thread works through them in
    // this order): links it may keep while frames close.
    static std::vector<std::shared_ptr<CQLFrameLink>> FrameLinks();
    static constexpr int kWeeklyIndicator = 122;
    static constexpr int kPricesIndicator = 116;

    CQLView* view = nullptr;
    CQLDoc* Document() const;
    std::shared_ptr<CQLFrameLink> Link() const { return m_link; }

private:
    std::shared_ptr<CQLFrameLink> m_link;  // made first: the two references below point into it

public:
    // Taken by the intraday prices thread for a whole cycle and by a closing frame
    // (both live in the link).
    std::mutex& mutex;
    // 1 from the moment a close is under way until it is refused or the frame is gone.
    std::atomic<int>& closing;
    // While 0 a close request is ignored (set by the dataset commands while they run).
    int canClose = 1;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void WriteStatus();
    void WriteDates();
    void TryClose();
    void CloseRefused();

    QWidget* m_client = nullptr;
    MyStatusBar* m_statusBar = nullptr;
    QLineEdit* m_weeklyEdit = nullptr;
    QLineEdit* m_pricesEdit = nullptr;
    bool m_closeAccepted = false;
};
