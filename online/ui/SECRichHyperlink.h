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
    void SetVerb(const QString& verb) { m_verb = verb; }
    QString GetVerb() const { return m_verb; }
    void SetParameters(const QString& parameters) { m_parameters = parameters; }
    QString GetParameters() const { return m_parameters; }
    void SetDirectory(const QString& directory) { m_directory = directory; }
    QString GetDirectory() const { return m_directory; }
    void SetShowCommand(int show) { m_showCommand = show; }
    int GetShowCommand() const { return m_showCommand; }
    void SetText(const QString& text);
    QString GetText() const { return m_text; }
    void SetBackColor(const QColor& c) { m_back = c; update(); }
    QColor GetBackColor() const { return m_back; }
    void SetLinkColor(const QColor& c) { m_link = c; update(); }
    QColor GetLinkColor() const { return m_link; }
    void SetHoverColor(const QColor& c) { m_hover = c; update(); }
    QColor GetHoverColor() const { return m_hover; }
    void SetVisitedColor(const QColor& c) { m_visitedColor = c; update(); }
    QColor GetVisitedColor() const { return m_visitedColor; }
    void SetVisited(bool visited) { m_visited = visited; update(); }
    bool GetVisited() const { return m_visited; }
    void SetFont(const QFont& font) { setFont(font); updateGeometry(); }
    QFont GetFont() const { return font(); }
    void SetLinkCursor(const QCursor& cursor) { m_linkCursor = cursor; }
    QCursor GetLinkCursor() const { return m_linkCursor.value_or(QCursor(Qt::PointingHandCursor)); }
    void SetDefaultCursor(const QCursor& cursor) { m_defaultCursor = cursor; }
    std::optional<QCursor> GetDefaultCursor() const { return m_defaultCursor; }
    void SetAutoSize(bool autoSize) { m_autoSize = autoSize; }
    bool GetAutoSize() const { return m_autoSize; }
    void SetLaunch(bool launch) { m_launch = launch; }
    bool GetLaunch() const { return m_launch; }

    // The text as shown (without the markers) and the link part's place in it.
    QString DisplayText() const { return m_display; }
    int LinkStart() const { return m_linkStart; }
    int LinkLength() const { return m_linkLength; }
    bool HasMarkers() const { return m_hasMarkers; }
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
