#pragma once
// The look and value of one grid cell. A style only carries what was set on it;
// composing (ChangeStyle) lays the set attributes of one style over another, so a
// cell is the standard style, then its header or stored style, then whatever the
// grid's model fills in when the cell is drawn.
#include <QColor>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <utility>
#include <vector>

namespace grid {

// Cell types ("controls") known to every grid. Others are registered per grid.
constexpr int kStaticTextControl = 52513;  // read-only text
constexpr int kHeaderControl = 52514;      // the plain header look

// User attributes with a meaning shared by several grids.
constexpr int kUserAttrColumnId = 1;      // the data field a column shows
constexpr int kUserAttrMultiLineTip = 130; // text of the cell's multi-line tip

enum class ValueType : uint8_t { Text, Number };
enum class NumberFormat : uint8_t { General, Comma };

class GridStyle {
public:
    bool IsEmpty() const { return m_set == 0 && m_attrs.empty(); }

    // Value and its kind.
    GridStyle& SetValue(const QString& text);
    GridStyle& SetValueType(ValueType type);
    bool HasValue() const { return m_set & kValue; }
    const QString& GetValue() const { return m_value; }
    ValueType GetValueType() const { return m_valueType; }
    // The exact figure that the value's text shows rounded (116.0498 under "116.05"): a column
    // too narrow for every decimal rounds the figure itself, so it is never rounded twice. A
    // value set or laid over without a figure forgets the one before it.
    GridStyle& SetFigure(double figure);
    // The figure set, or the value a number format formats; false for a text alone.
    bool GetFigure(double& figure) const;

    GridStyle& SetControl(int controlId);
    bool HasControl() const { return m_set & kControl; }
    int GetControl() const { return m_control; }

    GridStyle& SetTextColor(const QColor& color);
    bool HasTextColor() const { return m_set & kTextColor; }
    QColor GetTextColor() const { return m_textColor; }

    GridStyle& SetInterior(const QColor& color);
    bool HasInterior() const { return m_set & kInterior; }
    QColor GetInterior() const { return m_interior; }

    GridStyle& SetFontSize(int points);
    GridStyle& SetBold(bool bold);
    GridStyle& SetUnderline(bool underline);
    GridStyle& SetItalic(bool italic);
    bool HasFontSize() const { return m_set & kFontSize; }
    int GetFontSize() const { return m_fontSize; }
    bool GetBold() const { return m_bold; }
    bool GetUnderline() const { return m_underline; }
    bool GetItalic() const { return m_italic; }

    // Horizontal alignment: Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter.
    GridStyle& SetHorizontalAlignment(int alignment);
    bool HasHorizontalAlignment() const { return m_set & kAlign; }
    int GetHorizontalAlignment() const { return m_align; }

    GridStyle& SetWrapText(bool wrap);
    bool GetWrapText() const { return m_wrap; }

    // "Comma": thousands separators with a fixed count of decimals.
    GridStyle& SetFormat(NumberFormat format, int places = 0);

    GridStyle& SetUserAttribute(int id, const QVariant& value);
    bool HasUserAttribute(int id) const;
    QVariant GetUserAttribute(int id) const;

    // Lays every attribute set on `over` onto this style.
    GridStyle& ChangeStyle(const GridStyle& over);

    // The text a cell shows for its value (number formats applied).
    QString DisplayText() const;

private:
    enum : uint16_t {
        kValue = 1, kControl = 2, kTextColor = 4, kInterior = 8, kFontSize = 16, kBold = 32,
        kUnderline = 64, kItalic = 128, kAlign = 256, kWrap = 512, kFormat = 1024, kValueType = 2048,
        kFigure = 4096
    };
    uint16_t m_set = 0;
    ValueType m_valueType = ValueType::Text;
    NumberFormat m_format = NumberFormat::General;
    bool m_bold = false;
    bool m_underline = false;
    bool m_italic = false;
    bool m_wrap = false;
    int8_t m_places = 0;
    int16_t m_fontSize = 0;
    int m_align = 0;
    int m_control = 0;
    double m_figure = 0.0;
    QString m_value;
    QColor m_textColor;
    QColor m_interior;
    std::vector<std::pair<int, QVariant>> m_attrs;
};

// Thousands separators and a fixed count of decimals, C locale ("12,345,680").
QString FormatComma(double value, int places);

} // namespace grid
