#pragma once
// A one-line text with one clickable part, marked in the text by "<" and ">": the part
// is drawn in the link colour, in the hover colour while the mouse is over it and in
// the visited colour once clicked; a click opens the file or address in the user's
// browser or file manager. Without a "<" the whole text is the link.
#include <QColor>
#include <QCursor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class SECRichHyperlink : public QWidget {
    Q_OBJECT
public:
    explicit SECRichHyperlink(QWidget* parent = nullptr);

    void SetFile(const QString& file) { m_file = file; }
    QString GetFile() const { return m_file; }
    void SetText(const QString& text);
    void SetBackColor(const QColor& c) { m_back = c; update(); }
    bool GetVisited() const { return m_visited; }
    void SetFont(const QFont& font) { setFont(font); updateGeometry(); }
    QCursor GetLinkCursor() const { return m_linkCursor.value_or(QCursor(Qt::PointingHandCursor)); }

    // The text as shown (without the markers) and the link part's place in it.
    QString DisplayText() const { return m_display; }
    // True when the point (widget coordinates) lies on the link part.
    bool IsOverLink(const QPoint& point) const;
    // The colour the link part has now.
    QColor CurrentLinkColor() const;
    // Opens the file as a click does.
    void OnClick();

    // Opens a file or address (tests replace it; the default asks the desktop).
    using Opener = std::function<void(const QString& file)>;
    static void SetOpener(Opener opener);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRect LinkRect() const;

    QString m_file, m_verb = QStringLiteral("open"), m_parameters, m_directory, m_text, m_display;
    int m_showCommand = 1;
    int m_linkStart = 0;
    int m_linkLength = 0;
    bool m_hasMarkers = false;
    QColor m_back, m_link{0, 0, 255}, m_hover{255, 0, 0}, m_visitedColor{0, 0, 128};
    bool m_visited = false;
    bool m_hovering = false;
    std::optional<QCursor> m_linkCursor, m_defaultCursor;
    bool m_autoSize = false;
    bool m_launch = true;
};
