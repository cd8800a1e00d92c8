/*
 * Turns a chart document into one run of bytes and back. Write and Read follow the same order:
 * magic text, version, data groups, components, then the document's daily series and pane layout.
 * The Transfer routines serve both directions, so a change in one alters storing and loading
 * together. Components name each other by their position in the written list. Read builds all of
 * it in a separate graph and in locals, checks it, and then changes the document; Save and Load
 * add the file access.
 */
#include "chart/core/ChartFile.h"
#include "platform/core/Text1252.h"

#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/CTechScale.h"
#include "chart/core/CShapeComponent.h"
#include "chart/core/ChartArchive.h"
#include "chart/core/ColorRef.h"
#include "chart/core/SRGraphTrendLine.h"
#include "chart/core/SyncDisplay.h"
#include "platform/core/Missing.h"
#include "platform/core/Profile.h"
#include "platform/core/SafeSave.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace chartfile {

namespace {

const QString kMagic = QStringLiteral("Pryx Chart Graph");
// 2: the displays' logarithmic flag, the axis fonts and the panes' line studies.
// 3: the simple trend-line components.
constexpr int32_t kVersion = 3;
// The record version of a trend-line component we write (it holds the resizeable flag).
constexpr int32_t kTrendLineVersion = 4;
// These ceilings are applied by Read, right after it takes a count and before it builds anything
// from it. Write does not test them.
constexpr qint64 kMaxGroups = 4096;
constexpr qint64 kMaxComponents = 4096;
constexpr qint64 kMaxRecords = 200000;

// The numbers are part of the file format: one that is changed or reused makes existing files load
// as the wrong kind of part. A new kind needs its own number and a higher file version, as the
// trend lines have.
enum Tag : int32_t {
    kTagSync = 1,
    kTagDisplay = 2,
    kTagPane = 3,
    kTagPanel = 4,
    kTagTitle = 5,
    kTagTrendLine = 6,
    kTagTrendLineResizeable = 7,
};

// ------------------------------------------------------- records, both ways

void TransferPen(ChartArchive& ar, Qt::PenStyle& pen)
{
    // The style goes through a local so that storing leaves the record untouched, which matters
    // because it may have been cast from const. When loading, a code outside 0 to 6 is no Qt pen
    // style and becomes a solid line.
    int32_t code = int32_t(pen);
    ar.Int(code);
    if (!ar.IsStoring())
        pen = code >= 0 && code <= 6 ? Qt::PenStyle(code) : Qt::SolidLine;
}

void TransferColour(ChartArchive& ar, QColor& colour)
{
    COLORREF cr = FromQColor(colour);
    ar.UInt(cr);
    if (!ar.IsStoring())
        colour = ToQColor(cr);
}

// The pane record of the indicator series, field by field.
void TransferSync(ChartArchive& ar, SyncDisplay& d)
{
    // The order and width of these fields are the format itself. No version is passed in, so a
    // field added here would shift everything after it in older files unless it is read under a
    // version test, as the display part does.
    ar.Int(d.m_nPosition);
    ar.Bool(d.m_bSyncScale);
    ar.Bool(d.m_bSync);
    ar.Int(d.m_nIndicatorId);
    ar.Int(d.m_nRefLineStyle);
    ar.Int(d.m_nRefLineWeight);
    ar.UInt(d.m_crRefLineColor);
    ar.Ints(d.m_nParams);
    ar.Int(d.m_nParam10);
    ar.Ints(d.m_nParams2);
    ar.Int(d.m_nLineWeight);
    ar.UInt(d.m_crLineColor);
    ar.Int(d.m_nLineStyle);
    ar.Ints(d.m_nParams3);
    ar.Double(d.m_dParam0);
    ar.Int(d.m_nPenWidth);
    ar.UInt(d.m_crUp);
    ar.UInt(d.m_crDown);
    ar.Double(d.m_dParam1);
    ar.Ints(d.m_nParams4);
    ar.Double(d.m_dParam2);
    ar.Double(d.m_dParam3);
    ar.Double(d.m_dParam4);
    ar.Double(d.m_dParam5);
    ar.Int(d.m_nPeriodicity);
    ar.Int(d.m_nGraphType);
    ar.Doubles(d.m_refValues);
}

// The display's own part; `follow` is the position of the display it follows (-1: none).
void TransferDisplayPart(ChartArchive& ar, chart::Display& d, int32_t& follow, int32_t version)
{
    // An unknown graph type loads as a line instead of failing the file, since a cast of a stray
    // number would give a value outside the enumeration.
    int32_t type = int32_t(d.graphType);
    ar.Int(type);
    if (!ar.IsStoring())
        d.graphType = type >= 0 && type <= int32_t(chart::GraphType::Markers) ? chart::GraphType(type) : chart::GraphType::Line;
    ar.Int(d.graphTypeCode);
    ar.Int(d.firstGroup);
    ar.Int(d.lastGroup);
    ar.Bool(d.fixedRange);
    ar.Double(d.minValue);
    ar.Double(d.maxValue);
    ar.Int(follow);
    ar.Bool(d.borrowScales);
    ar.Bool(d.visible);
    // A version 1 file has no such flag; reading one would swallow the next four bytes. The
    // display then keeps the value it was constructed with.
    if (version >= 2)
        ar.Bool(d.logScale);
}

void TransferGrid(ChartArchive& ar, chart::GridStyle& grid)
{
    ar.Bool(grid.visible);
    TransferColour(ar, grid.color);
    TransferPen(ar, grid.pen);
    ar.Int(grid.width);
}

void TransferFont(ChartArchive& ar, chart::AxisFont& font)
{
    ar.String(font.family);
    ar.Int(font.pointSize);
    ar.Int(font.weight);
}

// A value scale: its kind (0 plain, 1 the chart's, 2 logarithmic), then its settings.
void TransferScale(ChartArchive& ar, std::unique_ptr<chart::Scale>& scale, int32_t version)
{
    // The pointer must hold a scale in both directions: its kind is asked for before anything is
    // read. When loading, that answer is then overwritten by the kind from the file.
    int32_t kind = dynamic_cast<const CTechScale*>(scale.get()) ? 1 : scale->IsLogarithmic() ? 2 : 0;
    ar.Int(kind);
    // The scale object is replaced before its settings are read, so they land in the new one. An
    // unknown kind, or a logarithmic one in a version 1 file, becomes a plain scale.
    if (!ar.IsStoring()) {
        if (kind == 1)
            scale = std::make_unique<CTechScale>();
        else if (kind == 2 && version >= 2)
            scale = std::make_unique<chart::LogScale>();
        else
            scale = std::make_unique<chart::Scale>();
    }
    // Only settings are stored. The format, the step and the labels are not part of the record.
    ar.Double(scale->stepHint);
    ar.Bool(scale->upward);
    ar.Bool(scale->visible);
    if (version >= 2)
        TransferFont(ar, scale->font);
}

void TransferSlot(ChartArchive& ar, PaneSlot& slot)
{
    ar.Float(slot.fraction);
    ar.Int(slot.paneNumber);
    ar.Float(slot.height);
    // The four spare bytes travel as one integer and are copied back in either direction; when
    // storing, the same bytes return to the slot.
    int32_t spare;
    std::memcpy(&spare, slot.spare, 4);
    ar.Int(spare);
    std::memcpy(slot.spare, &spare, 4);
    ar.Float(slot.minHeight);
    ar.Strings(slot.legends);
}

// The panel's record after the position of its pane.
void TransferPanel(ChartArchive& ar, CPanelComponent& panel)
{
    ar.Int(panel.m_nFontSize);
    ar.Int(panel.m_nPenWidth);
    ar.Int(panel.m_nPenStyle);
    ar.UInt(panel.m_crPen);
    ar.Int(panel.m_nReserved);
    ar.Strings(panel.m_labels);
    // The placement is reached through its getter and setter, so it takes a local, and the setter
    // runs only when loading.
    int32_t placement = panel.GetPlacement();
    ar.Int(placement);
    if (!ar.IsStoring())
        panel.SetPlacement(placement);
}

void TransferTitle(ChartArchive& ar, chart::Title& title)
{
    ar.String(title.text);
    TransferColour(ar, title.background);
    TransferColour(ar, title.textColor);
    ar.Bool(title.autoPlace);
}

// The pane's own settings after its member and overlay positions.
void TransferPaneSettings(ChartArchive& ar, CMyCompoundDisplay& pane, int32_t version)
{
    TransferScale(ar, pane.leftScale, version);
    TransferScale(ar, pane.rightScale, version);
    ar.Bool(pane.singleScale);
    TransferGrid(ar, pane.gridX);
    TransferGrid(ar, pane.gridY);
    TransferColour(ar, pane.background);
    ar.Bool(pane.barLabels);
    if (version >= 2)
        TransferFont(ar, pane.barFont);
}

// Storing passes records that it only reads.
template <class T> T& Stored(const T& record) { return const_cast<T&>(record); }

// The line studies a pane owns (the transient marks of a tool being placed stay out).
std::vector<CShapeComponent*> StudiesOf(const chart::CompoundDisplay& pane)
{
    // The pointers are borrowed from the pane and hold as long as it keeps its components. The
    // writer takes both the count and the records from this one list, so the two agree even when
    // marks are left out.
    std::vector<CShapeComponent*> out;
    for (const auto& c : pane.PaneComponents())
        if (auto* shape = dynamic_cast<CShapeComponent*>(c.get()); shape && shape->m_strKind != QLatin1String("mark"))
            out.push_back(shape);
    return out;
}

// The data groups: legend, style, the values with their null flags, then the labels and
// item styles that are set, each after its item index.
void WriteGroups(ChartArchiveWriter& out, const chart::Graph& graph)
{
    // Groups are written without their number, so the reader gives them 0, 1, 2 in order, and the
    // displays' group positions rely on that.
    out.Count(graph.GroupCount());
    for (int g = 0; g < graph.GroupCount(); ++g) {
        const chart::DataGroup& group = *graph.FindGroup(g);
        out.String(group.legend);
        out.UInt(FromQColor(group.style.color));
        out.Int(group.style.width);
        out.Int(int32_t(group.style.pen));
        out.Count(group.Count());
        for (int i = 0; i < group.Count(); ++i) {
            // A null item still writes its value, which keeps every item at 9 bytes.
            out.Byte(group.IsNull(i) ? 1 : 0);
            out.Double(group.Value(i));
        }
        // The count stands before the entries, hence two passes. Both must test the same
        // condition, or the reader would take the next section for a label.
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
        // Only items with a valid colour count as styled; a width set without a colour is not
        // stored.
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

bool KnownIndicator(int id)
{
    return (id >= indicatorid::First && id <= indicatorid::Last) || id == indicatorid::PriceSeries ||
           id == indicatorid::PastedCopy;
}

// What a line study read from a file must hold before a chart draws it.
bool PlausibleStudy(const CShapeComponent& shape)
{
    if (!linestudy::IsKnownKind(shape.m_strKind))
        return false;
    // An infinite or not-a-number anchor is refused. The font size may have either sign, so its
    // magnitude is limited.
    for (int i = 0; i < CShapeComponent::kAnchors; ++i)
        if (!std::isfinite(shape.m_dAnchorX[i]) || !std::isfinite(shape.m_dAnchorY[i]))
            return false;
    return shape.m_nLineWeight >= 0 && shape.m_nLineWeight <= 64 && std::abs(shape.m_nFontSize) <= 7200;
}

} // namespace

// The document is not const because storing changes it for a while: the name and ticker are
// trimmed for good, and the bars are rebuilt as daily ones and then again for the document's
// period.
QByteArray Write(CTechDoc& doc)
{
    ChartArchiveWriter out;
    ChartArchive ar(out);
    // The graph.
    out.String(kMagic);
    out.Int(kVersion);
    const chart::Graph& graph = doc.m_graph;
    WriteGroups(out, graph);
    // Components of other kinds are left out. The plain display is matched by its exact type, so a
    // derived display that is not listed is skipped instead of being stored with part of its data.
    std::vector<const chart::Component*> kept;
    for (const auto& c : graph.Components())
        if (dynamic_cast<const SyncDisplay*>(c.get()) || dynamic_cast<const CMyCompoundDisplay*>(c.get()) ||
            dynamic_cast<const CPanelComponent*>(c.get()) || dynamic_cast<const chart::Title*>(c.get()) ||
            dynamic_cast<const SRGraphTrendLine*>(c.get()) || typeid(*c) == typeid(chart::Display))
            kept.push_back(c.get());
    // Positions count the written parts, not those of the graph: if the second of three components
    // is left out, the third gets position 1, which is where the reader will find it.
    std::map<const chart::Component*, int> index;
    for (size_t i = 0; i < kept.size(); ++i)
        index[kept[i]] = int(i);
    // A null link and a link to a part that was left out both give -1.
    auto ref = [&](const chart::Component* c) -> int32_t {
        const auto it = index.find(c);
        return it == index.end() ? -1 : it->second;
    };
    out.Count(qint64(kept.size()));
    for (const chart::Component* c : kept) {
        // The last branch casts whatever is left to a plain display without a check, so a kind
        // added to the filter above also needs its own branch before it.
        if (const auto* s = dynamic_cast<const SyncDisplay*>(c)) {
            out.Int(kTagSync);
            int32_t follow = ref(s->follow);
            TransferDisplayPart(ar, Stored<chart::Display>(*s), follow, kVersion);
            out.Int(s->m_nSecondId);
            TransferSync(ar, Stored(*s));
        } else if (const auto* pane = dynamic_cast<const CMyCompoundDisplay*>(c)) {
            out.Int(kTagPane);
            out.Int(ref(pane->left));
            out.Int(ref(pane->right));
            for (const auto* list : {&pane->overlays, &pane->overlays2}) {
                out.Count(qint64(list->size()));
                for (const chart::Display* d : *list)
                    out.Int(ref(d));
            }
            TransferPaneSettings(ar, Stored(*pane), kVersion);
            const std::vector<CShapeComponent*> studies = StudiesOf(*pane);
            out.Count(qint64(studies.size()));
            for (CShapeComponent* shape : studies)
                shape->Transfer(ar);
        } else if (const auto* panel = dynamic_cast<const CPanelComponent*>(c)) {
            out.Int(kTagPanel);
            out.Int(ref(panel->m_pOwner));
            TransferPanel(ar, Stored(*panel));
        } else if (const auto* title = dynamic_cast<const chart::Title*>(c)) {
            out.Int(kTagTitle);
            TransferTitle(ar, Stored(*title));
        } else if (const auto* line = dynamic_cast<const SRGraphTrendLine*>(c)) {
            // The resizeable line is also a trend line, so the narrower type decides the tag.
            out.Int(dynamic_cast<const SRGraphTrendLineResizeable*>(line) ? kTagTrendLineResizeable : kTagTrendLine);
            // Trend lines carry a record version of their own, apart from the file's, and the
            // reader passes it on to Load.
            out.Int(kTrendLineVersion);
            line->Serialize(out);
        } else {
            out.Int(kTagDisplay);
            int32_t follow = ref(static_cast<const chart::Display*>(c)->follow);
            TransferDisplayPart(ar, Stored(static_cast<const chart::Display&>(*c)), follow, kVersion);
        }
    }

    // The document's record: always the daily series.
    doc.m_pSecurity.name = text1252::TrimRight(doc.m_pSecurity.name);
    doc.m_pSecurity.ticker = text1252::TrimRight(doc.m_pSecurity.ticker);
    // This has to come before the dates and series are written. Otherwise a weekly chart would
    // store its weekly bars, and the reader would take them for the daily records.
    doc.BuildDailyBars();
    out.Count(qint64(doc.m_pDates.size()));
    for (int64_t t : doc.m_pDates)
        out.Int(int32_t(t));
    // The reader fills an array of seven in this same order and moves each entry to its member by
    // index, so both places must change together.
    for (auto* series : {&doc.m_pHigh, &doc.m_pLow, &doc.m_pOpen, &doc.m_pClose, &doc.m_pVolume, &doc.m_pSplit,
                         &doc.m_pSecondClose})
        ar.Doubles(*series);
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
    // The slots are written without a count: there are as many as the document's array holds, and
    // a different size would shift every field after them.
    for (PaneSlot& slot : doc.m_pPaneSlots)
        TransferSlot(ar, slot);
    out.Count(qint64(doc.m_pPaneOrder.size()));
    for (int pane : doc.m_pPaneOrder)
        out.Int(pane);
    doc.m_bLoadedFromFile = false;
    // Brings back the bars of the document's own period after the daily ones made for storing.
    doc.BuildBars(doc.m_nPeriodicity);
    return out.Data();
}

// Any failure up to the point where the document takes the data leaves that document as it was.
Result Read(const QByteArray& bytes, CTechDoc& doc, const QString& fileName)
{
    const QString name = fileName.isEmpty() ? QStringLiteral("The file") : QFileInfo(fileName).fileName();
    const Result notAChart = Result::Fail(name + QStringLiteral(" is not a chart file of this program."));
    auto damaged = [&](const QString& why) {
        return Result::Fail(name + QStringLiteral(" cannot be read: ") + why);
    };
    ChartArchiveReader in(bytes);
    // Both names work on the same reader, so direct reads and Transfer calls can be mixed, and one
    // Ok() covers them.
    ChartArchive ar(in);
    // A chart starts with the length byte 16 and the 16 characters of the magic text. The string
    // is read first, so the Ok() test already covers that read.
    if (in.String() != kMagic || !in.Ok())
        return notAChart;
    // If the file ends right after the magic, this reads as 0 and is refused with the versions
    // below 1.
    const int32_t version = in.Int();
    if (version < 1 || version > kVersion)
        return damaged(QStringLiteral("it was written by another version."));

    // The data groups into a graph of our own first: the document changes only at the end.
    auto graph = std::make_unique<chart::Graph>();
    // The smallest group takes 19 bytes: 13 for an empty legend and the style, and 6 for three
    // zero counts. The 16 is therefore a lower bound that cannot refuse a true count; 1600 bytes
    // left allow at most 100 groups.
    const qint64 groups = in.Count(16);
    if (groups > kMaxGroups)
        return damaged(QStringLiteral("it holds more data series than a chart can."));
    // The loops also test Ok(), since after a failure each read returns zeros and a large count
    // would keep running for nothing.
    for (qint64 g = 0; g < groups && in.Ok(); ++g) {
        chart::DataGroup& group = graph->Group(int(g));
        group.legend = in.String();
        group.style.color = ToQColor(in.UInt());
        group.style.width = in.Int();
        TransferPen(ar, group.style.pen);
        // An item is a flag byte and an 8-byte value. The length limit is tested before the group
        // is resized.
        const qint64 n = in.Count(9);
        if (n > kMaxRecords)
            return damaged(QStringLiteral("a data series is too long."));
        group.Resize(int(n));
        for (qint64 i = 0; i < n && in.Ok(); ++i) {
            // Flag and value are both read even for a null item, which keeps the reader in step.
            const bool null = in.Byte() != 0;
            const double v = in.Double();
            if (null)
                group.SetNull(int(i));
            else
                group.SetValue(int(i), v);
        }
        // An entry is a 4-byte index and a string of at least its length byte. The index is
        // checked against the series before it is used.
        const qint64 annotations = in.Count(5);
        for (qint64 k = 0; k < annotations && in.Ok(); ++k) {
            const int32_t i = in.Int();
            const QString text = in.String();
            if (i < 0 || i >= n)
                return damaged(QStringLiteral("a label lies outside its series."));
            group.SetAnnotation(i, text);
        }
        // An entry holds index, colour and width, 4 bytes each.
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
    // Links are kept as positions while reading, because a part may name one that comes later in
    // the file and does not exist yet.
    struct Links {
        int32_t follow = -1, left = -1, right = -1, owner = -1;
        std::vector<int> overlays, overlays2;
    };
    // The pointers are borrowed; the graph owns the parts. Each case below either adds exactly one
    // part or returns, so parts[k] and links[k] describe the same record, and a new case must do
    // the same.
    std::vector<chart::Component*> parts;
    std::vector<Links> links(static_cast<size_t>(count));
    auto readDisplayPart = [&](chart::Display& d, Links& l) {
        TransferDisplayPart(ar, d, l.follow, version);
        // A chart opens on its whole range.
        d.firstBar = 0;
        d.lastBar = -1;
        // With 3 groups, -1 to 2 pass, while 3 or -2 is refused, so a display cannot point past
        // the loaded data.
        return d.firstGroup >= -1 && d.lastGroup >= -1 && d.firstGroup < groups && d.lastGroup < groups;
    };
    for (qint64 k = 0; k < count && in.Ok(); ++k) {
        Links& l = links[size_t(k)];
        const int32_t tag = in.Int();
        switch (tag) {
        case kTagSync: {
            // The constructor's arguments only stand in until the record is read over them.
            auto d = std::make_unique<SyncDisplay>(nullptr, indicatorid::PriceSeries, 0, false, nullptr);
            if (!readDisplayPart(*d, l))
                return damaged(QStringLiteral("a series names data it does not hold."));
            d->m_nSecondId = in.Int();
            TransferSync(ar, *d);
            // Ok() is tested first: a file cut off here would otherwise be reported as holding an
            // unknown indicator instead of ending too early.
            if (in.Ok() && !KnownIndicator(d->m_nIndicatorId))
                return damaged(QStringLiteral("it holds an indicator this program does not know (%1).").arg(d->m_nIndicatorId));
            // These two flags are not in the record, so loading sets them itself.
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
            // The two lists follow each other with a count each, in the order Write stores them.
            // Their positions are checked later, when all parts are known.
            for (auto* list : {&l.overlays, &l.overlays2}) {
                const qint64 n = in.Count(4);
                for (qint64 i = 0; i < n && in.Ok(); ++i)
                    list->push_back(in.Int());
            }
            TransferPaneSettings(ar, *pane, version);
            if (version >= 2) {
                // Each line study is its own record of at least 220 bytes.
                const int paneNumber = int(graph->OfKind(chart::KindCompound).size());
                const qint64 studies = in.Count(220);
                for (qint64 i = 0; i < studies && in.Ok(); ++i) {
                    auto shape = std::make_unique<CShapeComponent>();
                    shape->Transfer(ar);
                    if (in.Ok() && !PlausibleStudy(*shape))
                        return damaged(QStringLiteral("it holds a line study this program cannot draw."));
                    // The number was counted before this pane joins the graph, so studies in the
                    // first pane get 0 and those in the second get 1.
                    shape->m_nPane = paneNumber;
                    pane->AddComponent(std::move(shape));
                }
            }
            parts.push_back(graph->Add(std::move(pane)));
            break;
        }
        case kTagPanel: {
            auto panel = std::make_unique<CPanelComponent>();
            l.owner = in.Int();
            TransferPanel(ar, *panel);
            parts.push_back(graph->Add(std::move(panel)));
            break;
        }
        case kTagTitle: {
            auto title = std::make_unique<chart::Title>();
            TransferTitle(ar, *title);
            parts.push_back(graph->Add(std::move(title)));
            break;
        }
        case kTagTrendLine:
        case kTagTrendLineResizeable: {
            // Trend lines came with version 3, so a lower version that holds this tag contradicts
            // itself.
            if (version < 3)
                return damaged(QStringLiteral("it holds a chart part this program does not know."));
            std::unique_ptr<SRGraphTrendLine> line = tag == kTagTrendLine ? std::make_unique<SRGraphTrendLine>()
                                                                           : std::make_unique<SRGraphTrendLineResizeable>();
            const int32_t recordVersion = in.Int();
            if (in.Ok() && (recordVersion < 1 || recordVersion > kTrendLineVersion))
                return damaged(QStringLiteral("a trend line was written by another version."));
            line->Load(in, recordVersion);
            parts.push_back(graph->Add(std::move(line)));
            break;
        }
        // A failed read gives tag 0 and also arrives here. It then adds no part, the loop ends,
        // and the test after it reports that the file ends too early.
        default:
            if (in.Ok())
                return damaged(QStringLiteral("it holds a chart part this program does not know."));
        }
    }
    if (!in.Ok())
        return damaged(QStringLiteral("it ends too early."));
    // Gives null both for a position outside the list and for a part that is not a series, so one
    // test covers the two.
    auto display = [&](int i) -> chart::Display* {
        return i >= 0 && i < int(parts.size()) ? dynamic_cast<chart::Display*>(parts[size_t(i)]) : nullptr;
    };
    auto linkOk = [&](int i) { return i == -1 || display(i); };
    // Checks the links, and with `assign` sets them (once the parts sit in their graph:
    // taking a part out of a graph drops the links to it).
    auto applyLinks = [&](bool assign) -> Result {
        // The same walk serves the check before the document is touched and the assignment after
        // the move. A new kind of link needs its test outside the assign block, or a bad file
        // would be noticed too late.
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
                // Left and right may be -1 for none, but an overlay entry has to name a series, so
                // -1 is refused here.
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
                // A panel without an owner is allowed and stored as -1; any other position must
                // lead to a pane.
                auto* owner = l.owner >= 0 && l.owner < int(parts.size()) ? dynamic_cast<CMyCompoundDisplay*>(parts[size_t(l.owner)]) : nullptr;
                if (l.owner != -1 && !owner)
                    return damaged(QStringLiteral("a panel belongs to a part that is not a pane."));
                if (assign) {
                    // The panel holds its owner in two members, and both must name the same pane.
                    panel->m_pOwner = owner;
                    panel->owner = owner;
                }
            }
        }
        return Result::Ok();
    };
    // This first pass sets nothing; it only finds bad positions while the document can still be
    // left alone.
    if (Result r = applyLinks(false); !r)
        return r;

    // The document's record.
    const qint64 dateCount = in.Count(4);
    if (dateCount > kMaxRecords)
        return damaged(QStringLiteral("it holds more price records than a chart can."));
    std::vector<int64_t> dates(static_cast<size_t>(dateCount));
    for (int64_t& t : dates)
        t = in.Int();
    // The order is high, low, open, close, volume, split, second close, as Write stores them.
    std::vector<double> series[7];
    for (auto& s : series)
        ar.Doubles(s);
    std::vector<uint8_t> flags(static_cast<size_t>(in.Count(1)));
    for (uint8_t& f : flags)
        f = in.Byte();
    // Kept aside because a template load does not take over the stored security, yet needs its
    // name to find the legends.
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
        TransferSlot(ar, slot);
    std::vector<int> order(static_cast<size_t>(in.Count(4)));
    for (int& pane : order)
        pane = in.Int();
    // Tested before the comparisons below: after a failed read the zeros and empty lists would
    // give a misleading message about lengths or layout.
    if (!in.Ok())
        return damaged(QStringLiteral("it ends too early."));
    // The record loop at the end uses one index for the dates, all seven series and the flags, so
    // their lengths must be equal.
    for (const auto& s : series)
        if (s.size() != dates.size())
            return damaged(QStringLiteral("its price series disagree in length."));
    if (flags.size() != dates.size())
        return damaged(QStringLiteral("its price series disagree in length."));
    // The count may be smaller than the table, but not larger, as it is the bound of that loop.
    if (recordCount < 0 || recordCount > int64_t(dates.size()))
        return damaged(QStringLiteral("its record count is larger than its price table."));
    // The stored pane maximum must equal this program's, because the slots were read as a fixed
    // number without a count. A base pane of -1 is accepted.
    if (paneCount < 0 || paneCount > CTechDoc::kMaxPanes || maxPanes != CTechDoc::kMaxPanes ||
        order.size() > size_t(CTechDoc::kMaxPanes) || basePane < -1 || basePane >= CTechDoc::kMaxPanes)
        return damaged(QStringLiteral("its pane layout is out of range."));
    for (int pane : order)
        if (pane < 0 || pane >= CTechDoc::kMaxPanes)
            return damaged(QStringLiteral("its pane layout is out of range."));

    // Everything was read: the document takes it.
    doc.m_pCompound = nullptr;
    // Both pointers refer to panes of the graph that is cleared next, so they are dropped first.
    // Of the two, this function itself sets only m_pCompound again.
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
    // All parts leave the temporary graph before any joins the document's. Only ownership moves,
    // not the objects, so the pointers in parts stay usable for the links.
    for (chart::Component* c : parts)
        moved.push_back(graph->Remove(c));
    for (auto& c : moved)
        doc.m_graph.Add(std::move(c));
    // The result can be ignored: the same parts and positions passed the check before the move.
    applyLinks(true);
    // The first pane in file order. The cast relies on the pane case above, which is the only one
    // that adds compound displays and makes them of this type.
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
    const QString storedName = text1252::TrimRight(stored.name);
    // A template lends its layout only: the document keeps its own name, ticker and id.
    if (!doc.m_bLoadingTemplate) {
        doc.m_pSecurity.name = storedName;
        doc.m_pSecurity.ticker = text1252::TrimRight(stored.ticker);
        doc.m_pSecurity.id = stored.id;
    }
    // Unlike a bad pane layout, an unknown period does not refuse the file; the chart opens as
    // daily.
    doc.m_nPeriodicity = periodicity >= PeriodDaily && periodicity <= PeriodAnnually ? periodicity : PeriodDaily;
    doc.m_nMaxPanes = maxPanes;
    doc.m_nPaneCount = paneCount;
    doc.m_nRecordCount = recordCount;
    doc.m_bBaseShown = baseShown != 0;
    doc.m_nBasePane = basePane;
    // The test for an empty name is needed because every string contains the empty one, so all
    // legends would be renamed. A legend that matches is replaced whole by the name and the ticker
    // in brackets, not just in the matching part.
    if (doc.m_bLoadingTemplate && !storedName.isEmpty()) {
        // The legends that named the template's security name the document's.
        const QString now = text1252::TrimRight(doc.m_pSecurity.name) + QStringLiteral(" (") +
                            text1252::TrimRight(doc.m_pSecurity.ticker) + QStringLiteral(")");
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
    // The missing mark has its own value for each type, so it is translated instead of being
    // narrowed like a price.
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
        // Converting a double beyond the 32-bit range to an integer is undefined, so it is clamped
        // first: a volume of 3,000,000,000 is kept as 2,147,483,647. The series itself still holds
        // the full number.
        r.volume = IsMissing(volume) ? MISSING_INT32 : int32_t(std::clamp(volume, -2147483648.0, 2147483647.0));
        r.flag = doc.m_pFlags[size_t(i)];
        PriceBarRecord& second = doc.m_pSecondRecords[size_t(i)];
        // The second security has only a date and a close in the file; its other fields keep the
        // values of a fresh record.
        second.date = r.date;
        second.close = toFloat(doc.m_pSecondClose[size_t(i)]);
    }
    // Must follow the filling of the records and come before the studies are attached, which take
    // the dates as they stand after this call.
    doc.BuildBars(doc.m_nPeriodicity);
    // The line studies stand on the dates of the bars they were placed on, so that the
    // bars of a later load (a template's security, a new day) leave them on those dates.
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindCompound))
        for (const auto& component : static_cast<chart::CompoundDisplay*>(c)->PaneComponents())
            if (auto* shape = dynamic_cast<CShapeComponent*>(component.get()))
                shape->AttachBarDates(&doc.m_pDates);
    // A successful load, of a template too, also changes the period kept in the user's profile.
    Profile::User().WriteInt(QStringLiteral("Chart Analysis"), QStringLiteral("Periodicity"), doc.m_nPeriodicity);
    doc.m_nZoomFirst = 0;
    // 100 bars give 0 to 99; without bars the end stays at 0 instead of becoming -1.
    doc.m_nZoomLast = std::max(0, doc.BarCount() - 1);
    return Result::Ok();
}

// The bytes are made before the file is written, so the trimming and rebuilding in Write happen
// even when the saving fails.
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
    // The size is tested before the contents are read, so an oversized file never fills the
    // memory.
    if (file.size() > kMaxFileBytes)
        return Result::Fail(QFileInfo(path).fileName() + QStringLiteral(" is not a chart file of this program."));
    // The path serves only for the file name in the messages. If fewer bytes arrive than expected,
    // the reader's length checks report it.
    return Read(file.readAll(), doc, path);
}

} // namespace chartfile
