#pragma once
// The parameter sheet of an indicator pane, one controller for all 76 indicators: the
// indicator's own page (when it has one), "Reference Lines", "Indicator Color/Style" and,
// for MACD and the Klinger and Forecast Oscillators, "Trigger". It opens with the pane's
// values; Apply stores the pages into the pane and recomputes the pane into its own
// groups; OK stores them and closes (the builder computes). A new pane's sheet has no
// Apply button.
#include "platform/ui/CPropertySheet.h"

class CParameterPage;
class CPPageProperties;
class CPPageStyle;
class CPPageTrigger;
class SyncDisplay;

class CIndicatorSheet : public CPropertySheet {
    Q_OBJECT
public:
    CIndicatorSheet(const QString& caption, QWidget* parent, int startPage, SyncDisplay* pane, bool existing);

    bool OnApplyNow() override;
    void OnOK() override;

    CParameterPage* ParameterPage() const { return m_pParameters; }
    CPPageProperties* ReferencePage() const { return m_pReference; }
    CPPageStyle* StylePage() const { return m_pStyle; }
    CPPageTrigger* TriggerPage() const { return m_pTrigger; }
    bool IsExisting() const { return m_bExisting; }

    // The caption a pane's sheet gets: the catalog's, or for Security the chosen name.
    static QString CaptionOf(const SyncDisplay& pane);

private:
    // Takes the pages' values (false: one was refused) and stores them into the pane.
    bool StoreIntoPane();

    CParameterPage* m_pParameters = nullptr;
    CPPageProperties* m_pReference = nullptr;
    CPPageStyle* m_pStyle = nullptr;
    CPPageTrigger* m_pTrigger = nullptr;
    bool m_bExisting = false;
    SyncDisplay* m_pPane = nullptr;
};
