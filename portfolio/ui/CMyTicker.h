#pragma once
// The scrolling ticker strip above the portfolio grid: green text on black, one pixel
// to the left every 40 ms. A new text waits for the end of the current pass, then
// follows it after one blank; its prices replace those already on the strip at once.
#include <QStringList>
#include <QWidget>
#include <deque>

class QTimer;

class CMyTicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 28;
    static constexpr int kTickMs = 40;

    explicit CMyTicker(QWidget* parent = nullptr);

    QStringList m_tickerSymbols;  // tickers chosen for the strip
    QString m_tickerText;         // what the strip shows from its next pass on

    // A new text (new prices or symbols). The entries on the strip take its prices now, so
    // that no holding shows an old price beside its new one; a restart (another portfolio)
    // drops what is on the strip and begins the new text.
    void SetTickerText(const QString& text, bool restart = false);

    void StartScrolling();
    // One step of the scroll (the timer's tick, taken only while the strip can be seen).
    void Tick();
    // Shown, not minimised and not wholly covered by other document windows (a maximised
    // one in front covers it whatever the frames' geometry says).
    bool CanBeSeen() const;
    // The texts on the strip now, left to right, and the left edge of the first.
    QStringList ShownTexts() const;
    int FirstOffset() const { return m_segments.empty() ? 0 : m_segments.front().x; }
    QSize sizeHint() const override { return {400, kStripHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The end of a pass: the strip takes the current m_tickerText.
    void OnPassEnd();
    int TextWidth(const QString& text) const;

    struct Segment {
        int x;
        QString text;
    };
    std::deque<Segment> m_segments;
    QTimer* m_timer = nullptr;
};
