#pragma once
// The simple trend-line components a chart file may hold (vertical and horizontal line,
// crosshairs, trend line, rectangle, oval between two data points). Nothing in the
// program makes one; they exist when a chart file brings them, keep their record and
// their text form, and draw themselves against a value scale.
#include "chart/core/ColorRef.h"
#include "platform/core/ChartGraph.h"

#include <QByteArray>
#include <QString>

class ChartArchiveReader;
class ChartArchiveWriter;

class SRGraphTrendLine : public chart::Component {
public:
    static constexpr int kKindTrendLine = 53524;

    explicit SRGraphTrendLine(int kind = kKindTrendLine) : chart::Component(kind) {}

    // What the line is drawn against: the plot rectangle, the first bar and bar count,
    // the low value and the value range.
    struct ValueScale {
        QRect plot;
        double first = 0.0;
        double count = 0.0;
        double low = 0.0;
        double range = 0.0;
    };

    virtual COLORREF GetColor() const { return m_crColor; }
    virtual void SetColor(COLORREF color) { m_crColor = color; }
    virtual void SetValues(int a, int b)
    {
        m_nValueA = a;
        m_nValueB = b;
    }
    virtual QString TextProperties() const;

    virtual void Serialize(ChartArchiveWriter& ar) const;
    // `version`: the archive's version of the object.
    virtual bool Load(ChartArchiveReader& ar, int version);

    // Draws the kind (36101, 36102, 36103, 36105, 36114, 36115; anything else nothing)
    // when a scale is set.
    virtual void Draw(QPainter& painter) const;

    COLORREF m_crColor = 0;
    int m_nValueA = 0;
    int m_nValueB = 0;
    int m_nKind = 0;
    double m_dStartBar = 0.0;
    double m_dStartValue = 0.0;
    double m_dEndBar = 0.0;
    double m_dEndValue = 0.0;
    const ValueScale* m_pScale = nullptr;  // not owned
    chart::FeedbackList* m_pFeedback = nullptr;
    int m_nFeedbackCode = 0;
};

class SRGraphTrendLineResizeable : public SRGraphTrendLine {
public:
    static constexpr int kKindResizeable = 53526;

    SRGraphTrendLineResizeable() : SRGraphTrendLine(kKindResizeable) {}

    virtual void SetResizeable(bool on) { m_bResizeable = on; }
    virtual bool GetResizeable() const { return m_bResizeable; }

    void Serialize(ChartArchiveWriter& ar) const override;
    bool Load(ChartArchiveReader& ar, int version) override;

    bool m_bResizeable = true;
};
