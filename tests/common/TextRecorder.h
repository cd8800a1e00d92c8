#pragma once

// A page that keeps the texts painted on it: each text, where its base line went and the
// box it takes (from the top of its tallest letter to the bottom of its lowest), in the
// page's coordinates. It has the resolution of a screen, or of the printer it stands for.

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <climits>
#include <vector>

namespace testutil {

class TextRecorder : public QPaintDevice {
public:
    struct Text {
        QString text;
        QPointF at;
        QRectF box;
    };
    explicit TextRecorder(QSize size, int dpi = 96) : m_size(size), m_dpi(dpi) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const std::vector<Text>& Texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return m_dpi;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF& p, const QTextItem& item) override
        {
            const QTransform& t = painter()->transform();
            const QRectF box(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
            texts.push_back({item.text(), t.map(p), t.mapRect(box)});
        }
        Type type() const override { return QPaintEngine::User; }
        std::vector<Text> texts;
    };
    QSize m_size;
    int m_dpi;
    mutable Engine m_engine;
};

} // namespace testutil
