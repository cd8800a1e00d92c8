/*
 * Edits a chart document's pane layout in place. A pane is known by its place, which indexes the
 * slots and is what a display's m_nPosition holds, and by its number, which is its index among the
 * graph's compound components; m_pPaneOrder maps place to number. DeletePane disturbs both, so it
 * gathers the pane's displays, passes them to RemoveDisplays, removes the pane, closes the gaps in
 * both numberings and ends with RenumberShapePanes. SwapPanes changes places alone, and
 * MoveSeparator and ToggleMaximize change heights alone.
 */
#include "chart/core/PaneOperations.h"

#include "chart/core/CMyCompoundDisplay.h"
#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/SyncDisplay.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace paneops {

namespace {

// Copies sizes alone: paneNumber and legends stay with the slot, so restoring a saved layout
// leaves pane numbers and names as they are.
void CopyGeometry(PaneSlot& to, const PaneSlot& from)
{
    to.minHeight = from.minHeight;
    std::memcpy(to.spare, from.spare, sizeof to.spare);
    to.fraction = from.fraction;
    to.height = from.height;
}

} // namespace

// The caller keeps `maximized` and passes it back, since it decides the direction; on restoring,
// `position` is not looked at.
void ToggleMaximize(CTechDoc& doc, int position, bool& maximized)
{
    const int used = std::min(doc.m_nPaneCount, CTechDoc::kMaxPanes);
    if (!maximized) {
        if (position < 0 || position >= used)
            return;
        // The sizes have to be saved before the loop below zeroes them.
        for (int i = 0; i < used; ++i)
            CopyGeometry(doc.m_pSavedPaneSlots[size_t(i)], doc.m_pPaneSlots[size_t(i)]);
        for (PaneSlot& slot : doc.m_pPaneSlots) {
            slot.minHeight = 0.0f;
            std::memset(slot.spare, 0, sizeof slot.spare);
            slot.fraction = 0.0f;
            slot.height = 0.0f;
        }
        // With fractions 0.5, 0.25 and 0.25, maximising place 1 gives 0, 1 and 0; the next call
        // brings the three saved fractions back.
        doc.m_pPaneSlots[size_t(position)].fraction = 1.0f;
        maximized = true;
    } else {
        for (int i = 0; i < used; ++i)
            CopyGeometry(doc.m_pPaneSlots[size_t(i)], doc.m_pSavedPaneSlots[size_t(i)]);
        maximized = false;
    }
}

// A study's number is the index of its compound in the graph, which shifts when an earlier
// compound is removed.
void RenumberShapePanes(CTechDoc& doc)
{
    const std::vector<chart::Component*> panes = doc.m_graph.OfKind(chart::KindCompound);
    for (size_t n = 0; n < panes.size(); ++n)
        for (const auto& c : static_cast<chart::CompoundDisplay*>(panes[n])->PaneComponents())
            if (c->Kind() == chart::KindShape)
                static_cast<CShapeComponent*>(c.get())->m_nPane = int(n);
}

void RemoveDisplays(CTechDoc& doc, const std::vector<SyncDisplay*>& going)
{
    // The data groups only these displays drew go too, so that neither the Data Inspector
    // nor a saved chart or template keeps their values. The price groups (0-3) stay: the
    // dates, data tips and inspector read them whichever pane shows them.
    std::vector<int> groups;
    // A negative firstGroup means the display has no group and adds nothing. A display with groups
    // 2-5 adds 4 and 5.
    for (SyncDisplay* d : going)
        for (int g = std::max(4, d->firstGroup); d->firstGroup >= 0 && g <= d->lastGroup; ++g)
            groups.push_back(g);
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
        auto* d = static_cast<SyncDisplay*>(c);
        // A group that a staying display also draws is struck from the list.
        if (std::find(going.begin(), going.end(), d) == going.end())
            std::erase_if(groups, [d](int g) { return g >= d->firstGroup && g <= d->lastGroup; });
    }
    // Forgetting the price pane here is what makes DeletePane choose another one.
    for (SyncDisplay* d : going) {
        if (doc.m_pPricePane == d)
            doc.m_pPricePane = nullptr;
        doc.m_graph.Remove(d);
    }
    // Groups go from the highest index down because a removal shifts the later ones: removing 4
    // before 6 would leave the old 6 at 5. Duplicates, from two leaving displays that share a
    // group, are dropped so that a second removal does not hit its neighbour.
    std::sort(groups.begin(), groups.end(), std::greater<>());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    for (int g : groups)
        doc.m_graph.RemoveGroup(g);
}

bool DeletePane(CTechDoc& doc, int k)
{
    const int count = doc.m_nPaneCount;
    if (count < 2 || k < 0 || k >= count || size_t(k) >= doc.m_pPaneOrder.size())
        return false;
    // k is the place and n the number: with order {2, 0, 1}, k = 0 removes compound 2.
    const int n = doc.m_pPaneOrder[size_t(k)];
    auto* pane = static_cast<CMyCompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, n));

    // The displays of the pane leave the graph; nothing keeps pointing at them.
    std::vector<SyncDisplay*> going;
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
        auto* d = static_cast<SyncDisplay*>(c);
        if (d->m_nPosition == k || (pane && (pane->left == d || pane->right == d)))
            going.push_back(d);
    }
    // Staying displays let go of a sync pane that is leaving, since PrepareDraw would otherwise
    // make them follow it.
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
        auto* d = static_cast<SyncDisplay*>(c);
        if (std::find(going.begin(), going.end(), d) == going.end() &&
            std::find(going.begin(), going.end(), d->m_pSyncPane) != going.end())
            d->m_pSyncPane = nullptr;
    }
    RemoveDisplays(doc, going);
    if (doc.m_nBasePane == n) {
        doc.m_bBaseShown = false;
        doc.m_nBasePane = -1;
    } else if (doc.m_nBasePane > n) {
        for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
            auto* d = static_cast<SyncDisplay*>(c);
            if (d->m_nPosition == doc.m_nBasePane)
                d->m_nPosition -= 1;
        }
        doc.m_nBasePane -= 1;
    }
    // Its panels and the pane itself (with its line studies).
    if (pane) {
        for (chart::Component* c : doc.m_graph.OfKind(chart::KindPanel))
            if (static_cast<CPanelComponent*>(c)->m_pOwner == pane)
                doc.m_graph.Remove(c);
        if (doc.m_pCompound == pane)
            doc.m_pCompound = nullptr;
        doc.m_graph.Remove(pane);
    }
    // Its height goes to the pane below, or above for the bottom pane.
    const PaneSlot& gone = doc.m_pPaneSlots[size_t(k)];
    // The height is handed over before the slots shift, because both references point into the
    // array that the shift overwrites. With fractions 0.5, 0.25, 0.25 and k = 2, place 1 inherits
    // and ends at 0.5, so the sum stays 1.
    PaneSlot& heir = doc.m_pPaneSlots[size_t(k == count - 1 ? k - 1 : k + 1)];
    heir.minHeight += gone.minHeight;
    heir.fraction += gone.fraction;
    heir.height += gone.height;
    for (int i = k; i < CTechDoc::kMaxPanes - 1; ++i)
        doc.m_pPaneSlots[size_t(i)] = doc.m_pPaneSlots[size_t(i + 1)];
    doc.m_pPaneSlots[CTechDoc::kMaxPanes - 1] = PaneSlot{};
    doc.m_pPaneOrder.erase(doc.m_pPaneOrder.begin() + k);
    // Compounds after n moved down one index, so their numbers follow: {2, 0, 1} without its
    // middle entry is {2, 1} and becomes {1, 0}.
    for (int& number : doc.m_pPaneOrder)
        if (number > n)
            number -= 1;
    for (int i = 0; i < CTechDoc::kMaxPanes; ++i)
        if (size_t(i) < doc.m_pPaneOrder.size())
            doc.m_pPaneSlots[size_t(i)].paneNumber = doc.m_pPaneOrder[size_t(i)];
    // The panes below move up one place.
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
        auto* d = static_cast<SyncDisplay*>(c);
        if (d->m_nPosition > k)
            d->m_nPosition -= 1;
    }
    doc.m_nPaneCount -= 1;
    if (!doc.m_pPricePane || !doc.m_graph.Contains(doc.m_pPricePane)) {
        auto* first = static_cast<chart::CompoundDisplay*>(doc.m_graph.Nth(chart::KindCompound, doc.m_pPaneOrder.front()));
        doc.m_pPricePane = first ? static_cast<SyncDisplay*>(first->left) : nullptr;
        doc.m_pCompound = static_cast<CMyCompoundDisplay*>(first);
    }
    RenumberShapePanes(doc);
    return true;
}

// Whole slots change places, so height, number and legends travel with the pane. The graph's order
// is untouched, and the studies' pane numbers stay right.
void SwapPanes(CTechDoc& doc, int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= doc.m_nPaneCount || b >= doc.m_nPaneCount)
        return;
    std::swap(doc.m_pPaneSlots[size_t(a)], doc.m_pPaneSlots[size_t(b)]);
    if (size_t(std::max(a, b)) < doc.m_pPaneOrder.size())
        std::swap(doc.m_pPaneOrder[size_t(a)], doc.m_pPaneOrder[size_t(b)]);
    // One pass with else-if, so a display just moved to b is not moved back to a.
    for (chart::Component* c : doc.m_graph.OfKind(chart::KindDisplay)) {
        auto* d = static_cast<SyncDisplay*>(c);
        if (d->m_nPosition == a)
            d->m_nPosition = b;
        else if (d->m_nPosition == b)
            d->m_nPosition = a;
    }
}

void MoveSeparator(CTechDoc& doc, int k, int dy, int clientHeight)
{
    if (k < 0 || k + 1 >= doc.m_nPaneCount || clientHeight <= 0)
        return;
    // Dragging down 30 pixels in a client 600 high moves 0.05 from the lower pane to the upper
    // one: 0.5 and 0.5 become 0.55 and 0.45.
    const float f = float(dy) / float(clientHeight);
    doc.m_pPaneSlots[size_t(k + 1)].fraction -= f;
    doc.m_pPaneSlots[size_t(k)].fraction += f;
}

} // namespace paneops
