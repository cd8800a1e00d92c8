/*
 * Builds the property sheet of one indicator pane and carries values between its pages and the
 * pane. The constructor picks the pages from the indicator id and fills them from the pane;
 * StoreIntoPane checks the pages and writes them back. Apply and OK both go through StoreIntoPane,
 * but only Apply recomputes the pane here. A sheet without a pane gets just the reference and
 * style pages.
 */
#include "indicators/ui/CIndicatorSheet.h"

#include "appservices/core/PryxAppBase.h"
#include "chart/core/SyncDisplay.h"
#include "indicators/core/IndicatorCatalog.h"
#include "indicators/core/IndicatorPages.h"
#include "indicators/ui/CPPageStyle.h"
#include "indicators/ui/CParameterPage.h"
#include "platform/core/Help.h"

#include <QPushButton>
#include <QTabWidget>

namespace {
// The sheets with a help page of their own: Accumulation/Distribution and Volume share one.
int HelpContextOf(int indicatorId)
{
    switch (indicatorId) {
    case 37020: return 43001; // Forecast Oscillator
    case 37062: return 43002; // Time Series Forecast
    case 37001: return 43003; // Accumulation/Distribution
    case 37067: return 43003; // Volume
    case 37014: return 43004; // Demand Index
    // The constructor takes 0 as no help topic and then installs no handler.
    default: return 0;
    }
}
} // namespace

CIndicatorSheet::CIndicatorSheet(const QString& caption, QWidget* parent, int startPage, SyncDisplay* pane, bool existing)
    : CPropertySheet(caption, parent, startPage), m_bExisting(existing), m_pPane(pane)
{
    // Without a pane the id is 0, which matches no parameter page and no trigger page, so both
    // pointers stay unset and are tested before each use.
    const int id = pane ? pane->m_nIndicatorId : 0;
    if (const indicators::PageSpec* spec = indicators::ParameterPageOf(id)) {
        m_pParameters = new CParameterPage(*spec, this);
        AddPage(m_pParameters);
    }
    m_pReference = new CPPageProperties(this);
    AddPage(m_pReference);
    m_pStyle = new CPPageStyle(this);
    AddPage(m_pStyle);
    if (indicators::HasTriggerPage(id)) {
        m_pTrigger = new CPPageTrigger(this);
        AddPage(m_pTrigger);
    }
    if (!existing)
        HideApply();
    // The context is captured by value because the handler runs after this constructor has
    // returned.
    if (const int context = HelpContextOf(id))
        SetHelpHandler([context] { help::ShowContext(theApp().Settings().installFolder, context); });
    if (!pane)
        return;
    // The pages open with the pane's values (a new pane holds its indicator's defaults).
    if (m_pParameters)
        m_pParameters->Load(*pane);
    m_pStyle->m_crColor = pane->m_crLineColor;
    m_pStyle->m_nLineStyle = pane->m_nLineStyle;
    m_pStyle->m_nWeight = pane->m_nLineWeight;
    m_pReference->m_crColor = pane->m_crRefLineColor;
    m_pReference->m_nStyle = pane->m_nRefLineStyle;
    m_pReference->m_nWeight = pane->m_nRefLineWeight;
    m_pReference->m_values = pane->m_refValues;
    // The Forecast Oscillator keeps its own time periods in the slot where a trigger keeps its
    // periods, so its trigger page is not filled from the pane.
    if (m_pTrigger && id != 37020) {
        const indicators::TriggerValues t = indicators::TriggerOf(*pane);
        m_pTrigger->m_crColor = t.color;
        m_pTrigger->m_nStyle = t.style;
        m_pTrigger->m_nWeight = t.weight;
        m_pTrigger->m_bShown = t.shown;
        m_pTrigger->m_nPeriods = t.periods;
    }
}

// Indicator 37052 takes its caption from the pane's own name; the others use the catalog, and an
// id the catalog lacks gives an empty caption.
QString CIndicatorSheet::CaptionOf(const SyncDisplay& pane)
{
    if (pane.m_nIndicatorId == 37052)
        return pane.m_strSecondName.trimmed();
    const indicators::IndicatorInfo* info = indicators::FindIndicator(pane.m_nIndicatorId);
    return info ? QString::fromLatin1(info->caption) : QString();
}

// Both checks come before the first write, so a refused entry leaves the pane wholly unchanged.
// The page that refused is brought to the front and false tells the caller to keep the sheet open.
bool CIndicatorSheet::StoreIntoPane()
{
    if (m_pParameters && !m_pParameters->UpdateData(true)) {
        Tabs()->setCurrentWidget(m_pParameters);
        return false;
    }
    if (m_pTrigger && !m_pTrigger->UpdateData(true)) {
        Tabs()->setCurrentWidget(m_pTrigger);
        return false;
    }
    if (!m_pPane)
        return true;
    SyncDisplay& pane = *m_pPane;
    if (m_pParameters)
        m_pParameters->Store(pane);
    pane.m_nLineWeight = m_pStyle->m_nWeight;
    pane.m_crLineColor = m_pStyle->m_crColor;
    pane.m_nLineStyle = m_pStyle->m_nLineStyle;
    pane.m_nRefLineWeight = m_pReference->m_nWeight;
    pane.m_crRefLineColor = m_pReference->m_crColor;
    pane.m_nRefLineStyle = m_pReference->m_nStyle;
    pane.m_refValues = m_pReference->m_values;
    // The Forecast Oscillator's trigger page draws nothing; MACD's and Klinger's trigger
    // lines are kept with the pane.
    if (m_pTrigger && pane.m_nIndicatorId != 37020) {
        indicators::TriggerValues t;
        t.color = m_pTrigger->m_crColor;
        t.style = m_pTrigger->m_nStyle;
        t.weight = m_pTrigger->m_nWeight;
        t.shown = m_pTrigger->m_bShown;
        t.periods = m_pTrigger->m_nPeriods;
        indicators::SetTrigger(pane, t);
    }
    // The pane now matches the pages, so none of them counts as modified any longer.
    for (int i = 0; i < PageCount(); ++i)
        Page(i)->SetModified(false);
    return true;
}

bool CIndicatorSheet::OnApplyNow()
{
    if (!StoreIntoPane())
        return false;
    // The computation reads the pane's parameters, so it has to follow a successful store.
    if (m_pPane)
        indicators::ComputePane(*m_pPane, m_bExisting);
    return true;
}

void CIndicatorSheet::OnOK()
{
    // The pane's builder computes once the sheet has closed with OK.
    if (StoreIntoPane())
        QDialog::accept();
}
