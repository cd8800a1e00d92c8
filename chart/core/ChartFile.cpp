#include "chart/core/ChartFile.h"

#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/CTechScale.h"
#include "chart/core/ChartArchive.h"
#include "chart/core/ColorRef.h"
#include "chart/core/SyncDisplay.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/SafeSave.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>
#include <memory>

namespace chartfile {

namespace {

const QString kMagic = QStringLiteral("Pryx Chart Graph");
constexpr int32_t kVersion = 1;
constexpr qint64 kMaxGroups = 4096;
constexpr qint64 kMaxComponents = 4096;
constexpr qint64 kMaxRecords = 200000;

enum Tag : int32_t { kTagSync = 1, kTagDisplay = 2, kTagPane = 3, kTagPanel = 4, kTagTitle = 5 };

QString RightTrimmed(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

int32_t PenCode(Qt::PenStyle pen) { return int32_t(pen); }
Qt::PenStyle PenOf(int32_t code) { return code >= 0 && code <= 6 ? Qt::PenStyle(code) : Qt::SolidLine; }

// ------------------------------------------------------------------ writing

void WriteGroups(ChartArchiveWriter& out, const chart::Graph& graph)
{
    out.Count(graph.GroupCount());
    for (int g = 0; g < graph.GroupCount(); ++g) {
        const chart::DataGroup& group = *graph.FindGroup(g);
        out.String(group.legend);
        out.UInt(FromQColor(group.style.color));
        out.Int(group.style.width);
        out.Int(PenCode(group.style.pen));
        out.Count(group.Count());
        for (int i = 0; i < group.Count(); ++i) {
            out.Byte(group.IsNull(i) ? 1 : 0);
            out.Double(group.Value(i));
        }
        int annotations = 0;
        for (int i = 0; i < group.Count(); ++i)
            annotations += !group.Annotation(i).isEmpty();
        out.Count(annotations);
        for (int i = 0; i < group.Count(); ++i) {
            if (group.Annotation(i).isEmpty())
                continue;
            out.Int(i);
            out.String(group.Annotation(i));
        }
        int styles = 0;
        for (int i = 0; i < group.Count(); ++i)
            styles += group.StyleOf(i).color.isValid();
        out.Count(styles);
        for (int i = 0; i < group.Count(); ++i) {
            const chart::ItemStyle style = group.StyleOf(i);
            if (!style.color.isValid())
                continue;
            out.Int(i);
            out.UInt(FromQColor(style.color));
            out.Int(style.width);
        }
    }
}

void WriteSyncRecord(ChartArchiveWriter& out, const SyncDisplay& d)
{
    out.Int(d.m_nPosition);
    out.Int(d.m_bSyncScale);
    out.Int(d.m_bSync);
    out.Int(d.m_nIndicatorId);
    out.Int(d.m_nRefLineStyle);
    out.Int(d.m_nRefLineWeight);
    out.UInt(d.m_crRefLineColor);
    for (int p : d.m_nParams)
        out.Int(p);
    out.Int(d.m_nParam10);
    for (int p : d.m_nParams2)
        out.Int(p);
    out.Int(d.m_nLineWeight);
    out.UInt(d.m_crLineColor);
    out.Int(d.m_nLineStyle);
    for (int p : d.m_nParams3)
        out.Int(p);
    out.Double(d.m_dParam0);
    out.Int(d.m_nPenWidth);
    out.UInt(d.m_crUp);
    out.UInt(d.m_crDown);
    out.Double(d.m_dParam1);
    for (int p : d.m_nParams4)
        out.Int(p);
    out.Double(d.m_dParam2);
    out.Double(d.m_dParam3);
    out.Double(d.m_dParam4);
    out.Double(d.m_dParam5);
    out.Int(d.m_nPeriodicity);
    out.Int(d.m_nGraphType);
    out.Count(qint64(d.m_refValues.size()));
    for (double v : d.m_refValues)
        out.Double(v);
}

void ReadSyncRecord(ChartArchiveReader& in, SyncDisplay& d)
{
    d.m_nPosition = in.Int();
    d.m_bSyncScale = in.Int() != 0;
    d.m_bSync = in.Int() != 0;
    d.m_nIndicatorId = in.Int();
    d.m_nRefLineStyle = in.Int();
    d.m_nRefLineWeight = in.Int();
    d.m_crRefLineColor = in.UInt();
    for (int& p : d.m_nParams)
        p = in.Int();
    d.m_nParam10 = in.Int();
    for (int& p : d.m_nParams2)
        p = in.Int();
    d.m_nLineWeight = in.Int();
    d.m_crLineColor = in.UInt();
    d.m_nLineStyle = in.Int();
    for (int& p : d.m_nParams3)
        p = in.Int();
    d.m_dParam0 = in.Double();
    d.m_nPenWidth = in.Int();
    d.m_crUp = in.UInt();
    d.m_crDown = in.UInt();
    d.m_dParam1 = in.Double();
    for (int& p : d.m_nParams4)
        p = in.Int();
    d.m_dParam2 = in.Double();
    d.m_dParam3 = in.Double();
    d.m_dParam4 = in.Double();
    d.m_dParam5 = in.Double();
    d.m_nPeriodicity = in.Int();
    d.m_nGraphType = in.Int();
    const qint64 n = in.Count(8);
    d.m_refValues.assign(size_t(n), 0.0);
    for (double& v : d.m_refValues)
        v = in.Double();
}

void WriteGrid(ChartArchiveWriter& out, const chart::GridStyle& grid)
{
    out.Int(grid.visible);
    out.UInt(FromQColor(grid.color));
    out.Int(PenCode(grid.pen));
    out.Int(grid.width);
}

chart::GridStyle ReadGrid(ChartArchiveReader& in)
{
    chart::GridStyle grid;
    grid.visible = in.Int() != 0;
    grid.color = ToQColor(in.UInt());
    grid.pen = PenOf(in.Int());
    grid.width = in.Int();
    return grid;
}

void WriteScale(ChartArchiveWriter& out, const chart::Scale* scale)
{
    out.Int(dynamic_cast<const CTechScale*>(scale) ? 1 : 0);
    out.Double(scale ? scale->stepHint : 0.0);
    out.Int(scale ? scale->upward : 1);
    out.Int(scale ? scale->visible : 1);
}

std::unique_ptr<chart::Scale> ReadScale(ChartArchiveReader& in)
{
    std::unique_ptr<chart::Scale> scale;
    if (in.Int() == 1)
        scale = std::make_unique<CTechScale>();
    else
        scale = std::make_unique<chart::Scale>();
    scale->stepHint = in.Double();
    scale->upward = in.Int() != 0;
    scale->visible = in.Int() != 0;
    return scale;
}

void WriteDisplayPart(ChartArchiveWriter& out, const chart::Display& d, const std::map<const chart::Component*, int>& index)
{
    auto ref = [&](const chart::Component* c) {
        const auto it = index.find(c);
        return it == index.end() ? -1 : it->second;
    };
    out.Int(int32_t(d.graphType));
    out.Int(d.graphTypeCode);
    out.Int(d.firstGroup);
    out.Int(d.lastGroup);
    out.Int(d.fixedRange);
    out.Double(d.minValue);
    out.Double(d.maxValue);
    out.Int(ref(d.follow));
    out.Int(d.borrowScales);
    out.Int(d.visible);
}

void WriteSeries(ChartArchiveWriter& out, const std::vector<double>& series)
{
    out.Count(qint64(series.size()));
    for (double v : series)
        out.Double(v);
}

std::vector<double> ReadSeries(ChartArchiveReader& in)
{
    std::vector<double> series(static_cast<size_t>(in.Count(8)));
    for (double& v : series)
        v = in.Double();
    return series;
}

void WriteSlot(ChartArchiveWriter& out, const PaneSlot& slot)
{
    out.Float(slot.fraction);
    out.Int(slot.paneNumber);
    out.Float(slot.height);
    out.Bytes(QByteArray(reinterpret_cast<const char*>(slot.spare), 4));
    out.Float(slot.minHeight);
    out.Count(slot.legends.size());
    for (const QString& legend : slot.legends)
        out.String(legend);
}

PaneSlot ReadSlot(ChartArchiveReader& in)
{
    PaneSlot slot;
    slot.fraction = in.Float();
    slot.paneNumber = in.Int();
    slot.height = in.Float();
    for (uint8_t& b : slot.spare)
        b = in.Byte();
    slot.minHeight = in.Float();
    const qint64 n = in.Count(1);
    for (qint64 i = 0; i < n && in.Ok(); ++i)
        slot.legends.append(in.String());
    return slot;
}

bool KnownIndicator(int id)
{
    return (id >= indicatorid::First && id <= indicatorid::Last) || id == indicatorid::PastedCopy ||
           id == indicatorid::PriceSeries;
}

} // namespace

QByteArray Write(CTechDoc& doc)
{
    ChartArchiveWriter out;
    // The graph.
    out.String(kMagic);
    out.Int(kVersion);
    const chart::Graph& graph = doc.m_graph;
    WriteGroups(out, graph);
    std::vector<const chart::Component*> kept;
    for (const auto& c : graph.Components())
        if (dynamic_cast<const SyncDisplay*>(c.get()) || dynamic_cast<const CMyCompoundDisplay*>(c.get()) ||
            dynamic_cast<const CPanelComponent*>(c.get()) || dynamic_cast<const chart::Title*>(c.get()) ||
            typeid(*c) == typeid(chart::Display))
            kept.push_back(c.get());
    std::map<const chart::Component*, int> index;
    for (size_t i = 0; i < kept.size(); ++i)
        index[kept[i]] = int(i);
    auto ref = [&](const chart::Component* c) {
        const auto it = index.find(c);
        return it == index.end() ? -1 : it->second;
    };
    out.Count(qint64(kept.size()));
    for (const chart::Component* c : kept) {
        if (const auto* s = dynamic_cast<const SyncDisplay*>(c)) {
            out.Int(kTagSync);
            WriteDisplayPart(out, *s, index);
            out.Int(s->m_nSecondId);
            WriteSyncRecord(out, *s);
        } else if (const auto* pane = dynamic_cast<const CMyCompoundDisplay*>(c)) {
            out.Int(kTagPane);
            out.Int(ref(pane->left));
            out.Int(ref(pane->right));
            for (const auto* list : {&pane->overlays, &pane->overlays2}) {
                out.Count(qint64(list->size()));
                for (const chart::Display* d : *list)
                    out.Int(ref(d));
            }
            WriteScale(out, pane->leftScale.get());
            WriteScale(out, pane->rightScale.get());
            out.Int(pane->singleScale);
            WriteGrid(out, pane->gridX);
            WriteGrid(out, pane->gridY);
            out.UInt(FromQColor(pane->background));
            out.Int(pane->barLabels);
        } else if (const auto* panel = dynamic_cast<const CPanelComponent*>(c)) {
            out.Int(kTagPanel);
            out.Int(ref(panel->m_pOwner));
            out.Int(panel->m_nFontSize);
            out.Int(panel->m_nPenWidth);
            out.Int(panel->m_nPenStyle);
            out.UInt(panel->m_crPen);
            out.Int(panel->m_nReserved);
            out.Count(panel->m_labels.size());
            for (const QString& label : panel->m_labels)
                out.String(label);
            out.Int(panel->GetPlacement());
        } else if (const auto* title = dynamic_cast<const chart::Title*>(c)) {
            out.Int(kTagTitle);
            out.String(title->text);
            out.UInt(FromQColor(title->background));
            out.UInt(FromQColor(title->textColor));
            out.Int(title->autoPlace);
        } else {
            out.Int(kTagDisplay);
            WriteDisplayPart(out, static_cast<const chart::Display&>(*c), index);
        }
    }

    // The document's record: always the daily series.
    doc.m_pSecurity.name = RightTrimmed(doc.m_pSecurity.name);
    doc.m_pSecurity.ticker = RightTrimmed(doc.m_pSecurity.ticker);
    doc.BuildDailyBars();
    out.Count(qint64(doc.m_pDates.size()));
    for (int64_t t : doc.m_pDates)
        out.Int(int32_t(t));
    for (const auto* series : {&doc.m_pHigh, &doc.m_pLow, &doc.m_pOpen, &doc.m_pClose, &doc.m_pVolume, &doc.m_pSplit,
                               &doc.m_pSecondClose})
        WriteSeries(out, *series);
    out.Count(qint64(doc.m_pFlags.size()));
    for (uint8_t f : doc.m_pFlags)
        out.Byte(f);
    out.String(doc.m_pSecurity.name);
    out.String(doc.m_pSecurity.ticker);
    out.Int(doc.m_pSecurity.id);
    out.Int(doc.m_nPeriodicity);
    out.Int(doc.m_nMaxPanes);
    out.Int(doc.m_nPaneCount);
    out.Int(doc.m_nRecordCount);
    out.Int(doc.m_bBaseShown);
    out.Int(doc.m_nBasePane);
    for (const PaneSlot& slot : doc.m_pPaneSlots)
        WriteSlot(out, slot);
    out.Count(qint64(doc.m_pPaneOrder.size()));
    for (int pane : doc.m_pPaneOrder)
        out.Int(pane);
    doc.m_bLoadedFromFile = false;
    doc.BuildBars(doc.m_nPeriodicity);
    return out.Data();
}

Result Read(const QByteArray& bytes, CTechDoc& doc, const QString& fileName)
{
    const QString name = fileName.isEmpty() ? QStringLiteral("The file") : QFileInfo(fileName).fileName();
    const Result notAChart = Result::Fail(name + QStringLiteral(" is not a chart file of this program."));
    auto damaged = [&](const QString& why) {
        return Result::Fail(name + QStringLiteral(" cannot be read: ") + why);
    };
    ChartArchiveReader in(bytes);
    if (in.String() != kMagic || !in.Ok())
        return notAChart;
    if (in.Int() != kVersion)
        return damaged(QStringLiteral("it was written by another version."));

    // The data groups into a graph of our own first: the document changes only at the end.
    auto graph = std::make_unique<chart::Graph>();
    const qint64 groups = in.Count(16);
    if (groups > kMaxGroups)
        return damaged(QStringLiteral("it holds more data series than a chart can."));
    for (qint64 g = 0; g < groups && in.Ok(); ++g) {
        chart::DataGroup& group = graph->Group(int(g));
        group.legend = in.String();
        group.style.color = ToQColor(in.UInt());
        group.style.width = in.Int();
        group.style.pen = PenOf(in.Int());
        const qint64 n = in.Count(9);
        if (n > kMaxRecords)
            return damaged(QStringLiteral("a data series is too long."));
        group.Resize(int(n));
        for (qint64 i = 0; i < n && in.Ok(); ++i) {
            const bool null = in.Byte() != 0;
            const double v = in.Double();
            if (null)
                group.SetNull(int(i));
            else
                group.SetValue(int(i), v);
        }
        const qint64 annotations = in.Count(5);
        for (qint64 k = 0; k < annotations && in.Ok(); ++k) {
            const int32_t i = in.Int();
            const QString text = in.String();
            if (i < 0 || i >= n)
                return damaged(QStringLiteral("a label lies outside its series."));
            group.SetAnnotation(i, text);
        }
        const qint64 styles = in.Count(12);
        for (qint64 k = 0; k < styles && in.Ok(); ++k) {
            const int32_t i = in.Int();
            chart::ItemStyle style;
            style.color = ToQColor(in.UInt());
            style.width = in.Int();
            if (i < 0 || i >= n)
                return damaged(QStringLiteral("a style lies outside its series."));
            group.SetItemStyle(i, style);
        }
    }
    if (!in.Ok())
        return damaged(QStringLiteral("it ends too early."));

    // The components, then their links (by position in the list).
    const qint64 count = in.Count(4);
    if (count > kMaxComponents)
        return damaged(QStringLiteral("it holds more chart parts than a chart can."));
    struct Links {
        int follow = -1, left = -1, right = -1, owner = -1;
        std::vector<int> overlays, overlays2;
    };
    std::vector<chart::Component*> parts;
    std::vector<Links> links(static_cast<size_t>(count));
    auto readDisplayPart = [&](chart::Display& d, Links& l) {
        const int32_t type = in.Int();
        d.graphType = type >= 0 && type <= int32_t(chart::GraphType::Markers) ? chart::GraphType(type) : chart::GraphType::Line;
        d.graphTypeCode = in.Int();
        d.firstGroup = in.Int();
        d.lastGroup = in.Int();
        d.fixedRange = in.Int() != 0;
        d.minValue = in.Double();
        d.maxValue = in.Double();
        l.follow = in.Int();
        d.borrowScales = in.Int() != 0;
        d.visible = in.Int() != 0;
        // A chart opens on its whole range.
        d.firstBar = 0;
        d.lastBar = -1;
        return d.firstGroup >= -1 && d.lastGroup >= -1 && d.firstGroup < groups && d.lastGroup < groups;
    };
    for (qint64 k = 0; k < count && in.Ok(); ++k) {
        Links& l = links[size_t(k)];
        const int32_t tag = in.Int();
        switch (tag) {
        case kTagSync: {
            auto d = std::make_unique<SyncDisplay>(nullptr, indicatorid::PriceSeries, 0, false, nullptr);
            if (!readDisplayPart(*d, l))
                return damaged(QStringLiteral("a series names data it does not hold."));
            d->m_nSecondId = in.Int();
            ReadSyncRecord(in, *d);
            if (in.Ok() && !KnownIndicator(d->m_nIndicatorId))
                return damaged(QStringLiteral("it holds an indicator this program does not know (%1).").arg(d->m_nIndicatorId));
            d->m_bCancelled = false;
            d->m_bJustLoaded = true;
            parts.push_back(graph->Add(std::move(d)));
            break;
        }
        case kTagDisplay: {
            auto d = std::make_unique<chart::Display>();
            if (!readDisplayPart(*d, l))
                return damaged(QStringLiteral("a series names data it does not hold."));
            parts.push_back(graph->Add(std::move(d)));
            break;
        }
        case kTagPane: {
            auto pane = std::make_unique<CMyCompoundDisplay>();
            l.left = in.Int();
            l.right = in.Int();
            for (auto* list : {&l.overlays, &l.overlays2}) {
                const qint64 n = in.Count(4);
                for (qint64 i = 0; i < n && in.Ok(); ++i)
                    list->push_back(in.Int());
            }
            pane->leftScale = ReadScale(in);
            pane->rightScale = ReadScale(in);
            pane->singleScale = in.Int() != 0;
            pane->gridX = ReadGrid(in);
            pane->gridY = ReadGrid(in);
            pane->background = ToQColor(in.UInt());
            pane->barLabels = in.Int() != 0;
            parts.push_back(graph->Add(std::move(pane)));
            break;
        }
        case kTagPanel: {
            auto panel = std::make_unique<CPanelComponent>();
            l.owner = in.Int();
            panel->m_nFontSize = in.Int();
            panel->m_nPenWidth = in.Int();
            panel->m_nPenStyle = in.Int();
            panel->m_crPen = in.UInt();
            panel->m_nReserved = in.Int();
            const qint64 n = in.Count(1);
            panel->m_labels.clear();
            for (qint64 i = 0; i < n && in.Ok(); ++i)
                panel->m_labels.append(in.String());
            panel->SetPlacement(in.Int());
            parts.push_back(graph->Add(std::move(panel)));
            break;
        }
        case kTagTitle: {
            auto title = std::make_unique<chart::Title>();
            title->text = in.String();
            title->background = ToQColor(in.UInt());
            title->textColor = ToQColor(in.UInt());
            title->autoPlace = in.Int() != 0;
            parts.push_back(graph->Add(std::move(title)));
            break;
        }
        default:
            if (in.Ok())
                return damaged(QStringLiteral("it holds a chart part this program does not know."));
        }
    }
    if (!in.Ok())
        return damaged(QStringLiteral("it ends too early."));
    auto display = [&](int i) -> chart::Display* {
        return i >= 0 && i < int(parts.size()) ? dynamic_cast<chart::Display*>(parts[size_t(i)]) : nullptr;
    };
    auto linkOk = [&](int i) { return i == -1 || display(i); };
    // Checks the links, and with `assign` sets them (once the parts sit in their graph:
    // taking a part out of a graph drops the links to it).
    auto applyLinks = [&](bool assign) -> Result {
        for (size_t k = 0; k < parts.size(); ++k) {
            const Links& l = links[k];
            if (auto* d = dynamic_cast<chart::Display*>(parts[k])) {
                if (!linkOk(l.follow))
                    return damaged(QStringLiteral("a series follows a part that is not a series."));
                if (assign)
                    d->follow = display(l.follow);
            } else if (auto* pane = dynamic_cast<CMyCompoundDisplay*>(parts[k])) {
                if (!linkOk(l.left) || !linkOk(l.right))
                    return damaged(QStringLiteral("a pane holds a part that is not a series."));
                for (const std::vector<int>* list : {&l.overlays, &l.overlays2})
                    for (int i : *list)
                        if (!display(i))
                            return damaged(QStringLiteral("a pane holds a part that is not a series."));
                if (assign) {
                    pane->left = display(l.left);
                    pane->right = display(l.right);
                    pane->overlays.clear();
                    pane->overlays2.clear();
                    for (int i : l.overlays)
                        pane->overlays.push_back(display(i));
                    for (int i : l.overlays2)
                        pane->overlays2.push_back(display(i));
                }
            } else if (auto* panel = dynamic_cast<CPanelComponent*>(parts[k])) {
                auto* owner = l.owner >= 0 && l.owner < int(parts.size()) ? dynamic_cast<CMyCompoundDisplay*>(parts[size_t(l.owner)]) : nullptr;
                if (l.owner != -1 && !owner)
                    return damaged(QStringLiteral("a panel belongs to a part that is not a pane."));
                if (assign) {
                    panel->m_pOwner = owner;
                    panel->owner = owner;
                }
            }
        }
        return Result::Ok();
    };
    if (Result r = applyLinks(false); !r)
        return r;

    // The document's record.
    const qint64 dateCount = in.Count(4);
    if (dateCount > kMaxRecords)
        return damaged(QStringLiteral("it holds more price records than a chart can."));
    std::vector<int64_t> dates(static_cast<size_t>(dateCount));
    for (int64_t& t : dates)
        t = in.Int();
    std::vector<double> series[7];
    for (auto& s : series)
        s = ReadSeries(in);
    std::vector<uint8_t> flags(static_cast<size_t>(in.Count(1)));
    for (uint8_t& f : flags)
        f = in.Byte();
    ChartSecurity stored;
    stored.name = in.String();
    stored.ticker = in.String();
    stored.id = in.Int();
    const int32_t periodicity = in.Int();
    const int32_t maxPanes = in.Int();
    const int32_t paneCount = in.Int();
    const int32_t recordCount = in.Int();
    const int32_t baseShown = in.Int();
    const int32_t basePane = in.Int();
    std::array<PaneSlot, CTechDoc::kMaxPanes> paneSlots;
    for (PaneSlot& slot : paneSlots)
        slot = ReadSlot(in);
    std::vector<int> order(static_cast<size_t>(in.Count(4)));
    for (int& pane : order)
        pane = in.Int();
    if (!in.Ok())
        return damaged(QStringLiteral("it ends too early."));
    for (const auto& s : series)
        if (s.size() != dates.size())
            return damaged(QStringLiteral("its price series disagree in length."));
    if (flags.size() != dates.size())
        return damaged(QStringLiteral("its price series disagree in length."));
    if (recordCount < 0 || recordCount > int64_t(dates.size()))
        return damaged(QStringLiteral("its record count is larger than its price table."));
    if (paneCount < 0 || paneCount > CTechDoc::kMaxPanes || maxPanes != CTechDoc::kMaxPanes ||
        order.size() > size_t(CTechDoc::kMaxPanes) || basePane < -1 || basePane >= CTechDoc::kMaxPanes)
        return damaged(QStringLiteral("its pane layout is out of range."));
    for (int pane : order)
        if (pane < 0 || pane >= CTechDoc::kMaxPanes)
            return damaged(QStringLiteral("its pane layout is out of range."));

    // Everything was read: the document takes it.
    doc.m_pCompound = nullptr;
    doc.m_pPricePane = nullptr;
    doc.m_graph.ClearComponents();
    doc.m_graph.ClearData();
    for (int g = 0; g < graph->GroupCount(); ++g) {
        chart::DataGroup& to = doc.m_graph.Group(g);
        const chart::DataGroup& from = *graph->FindGroup(g);
        to = from;
    }
    // Components move over in their order; their links stay valid (they point at objects).
    std::vector<std::unique_ptr<chart::Component>> moved;
    for (chart::Component* c : parts)
        moved.push_back(graph->Remove(c));
    for (auto& c : moved)
        doc.m_graph.Add(std::move(c));
    applyLinks(true);
    doc.m_pCompound = static_cast<CMyCompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, 0));

    doc.m_pDates = std::move(dates);
    doc.m_pHigh = std::move(series[0]);
    doc.m_pLow = std::move(series[1]);
    doc.m_pOpen = std::move(series[2]);
    doc.m_pClose = std::move(series[3]);
    doc.m_pVolume = std::move(series[4]);
    doc.m_pSplit = std::move(series[5]);
    doc.m_pSecondClose = std::move(series[6]);
    doc.m_pFlags = std::move(flags);
    const QString storedName = RightTrimmed(stored.name);
    if (!doc.m_bLoadingTemplate) {
        doc.m_pSecurity.name = storedName;
        doc.m_pSecurity.ticker = RightTrimmed(stored.ticker);
        doc.m_pSecurity.id = stored.id;
    }
    doc.m_nPeriodicity = periodicity >= PeriodDaily && periodicity <= PeriodAnnually ? periodicity : PeriodDaily;
    doc.m_nMaxPanes = maxPanes;
    doc.m_nPaneCount = paneCount;
    doc.m_nRecordCount = recordCount;
    doc.m_bBaseShown = baseShown != 0;
    doc.m_nBasePane = basePane;
    if (doc.m_bLoadingTemplate && !storedName.isEmpty()) {
        // The legends that named the template's security name the document's.
        const QString now = RightTrimmed(doc.m_pSecurity.name) + QStringLiteral(" (") +
                            RightTrimmed(doc.m_pSecurity.ticker) + QStringLiteral(")");
        for (PaneSlot& slot : paneSlots)
            for (QString& legend : slot.legends)
                if (legend.contains(storedName))
                    legend = now;
    }
    doc.m_pPaneSlots = paneSlots;
    doc.m_pPaneOrder = std::move(order);
    if (!doc.m_bUseTemplate)
        doc.m_bLoadedFromFile = true;

    // The records from the series, then the bars of the stored period.
    doc.m_pRecords.assign(size_t(recordCount), PriceBarRecord{});
    doc.m_pSecondRecords.assign(size_t(recordCount), PriceBarRecord{});
    auto toFloat = [](double v) { return IsMissing(v) ? MISSING_VALUE : float(v); };
    for (int i = 0; i < recordCount; ++i) {
        PriceBarRecord& r = doc.m_pRecords[size_t(i)];
        r.date = int32_t(doc.m_pDates[size_t(i)]);
        r.open = toFloat(doc.m_pOpen[size_t(i)]);
        r.high = toFloat(doc.m_pHigh[size_t(i)]);
        r.low = toFloat(doc.m_pLow[size_t(i)]);
        r.close = toFloat(doc.m_pClose[size_t(i)]);
        r.split = toFloat(doc.m_pSplit[size_t(i)]);
        const double volume = doc.m_pVolume[size_t(i)];
        r.volume = IsMissing(volume) ? MISSING_INT32 : int32_t(std::clamp(volume, -2147483648.0, 2147483647.0));
        r.flag = doc.m_pFlags[size_t(i)];
        PriceBarRecord& second = doc.m_pSecondRecords[size_t(i)];
        second.date = r.date;
        second.close = toFloat(doc.m_pSecondClose[size_t(i)]);
    }
    doc.BuildBars(doc.m_nPeriodicity);
    Profile::User().WriteInt(QStringLiteral("Chart Analysis"), QStringLiteral("Periodicity"), doc.m_nPeriodicity);
    doc.m_nZoomFirst = 0;
    doc.m_nZoomLast = std::max(0, doc.BarCount() - 1);
    return Result::Ok();
}

Result Save(const QString& path, CTechDoc& doc)
{
    return safesave::WriteFile(path, Write(doc));
}

Result Load(const QString& path, CTechDoc& doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result::Fail(QStringLiteral("Unable to open %1.").arg(QFileInfo(path).fileName()));
    // A chart holds at most a few megabytes; a much larger file is not one of ours.
    constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
    if (file.size() > kMaxFileBytes)
        return Result::Fail(QFileInfo(path).fileName() + QStringLiteral(" is not a chart file of this program."));
    return Read(file.readAll(), doc, path);
}

} // namespace chartfile
