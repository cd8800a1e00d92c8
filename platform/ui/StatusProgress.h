#pragma once
// A progress bar with its text in a status bar while a long job runs on the user-interface
// thread: shown with a text and a range, moved, and removed when this object goes. Every
// change repaints at once, since the job keeps the event loop from running meanwhile.
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QStatusBar;

class StatusProgress {
public:
    explicit StatusProgress(QStatusBar* bar, QString text);
    ~StatusProgress();
    StatusProgress(const StatusProgress&) = delete;
    StatusProgress& operator=(const StatusProgress&) = delete;

    // Moves the bar; a new range shows it anew.
    void Set(int position, int range);

    // Told of every change: (text, position, range); (text, -1, 0) when the bar goes.
    using Observer = std::function<void(const QString& text, int position, int range)>;
    static Observer SetObserver(Observer observer);

private:
    void Remove();

    QPointer<QStatusBar> m_bar;
    QString m_text;
    QLabel* m_label = nullptr;
    QProgressBar* m_progress = nullptr;
};
