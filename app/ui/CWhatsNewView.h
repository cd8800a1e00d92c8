#pragma once
// The What's New window: a web window on the five tabbed What's New pages. It writes
// the frameset and top pages when it opens and each table page just before the browser
// (or one of its frames) loads it.
#include "app/ui/CHTMLView.h"
#include "reports/core/WhatsNew.h"

#include <memory>

class CWhatsNewView : public CHTMLView {
    Q_OBJECT
public:
    explicit CWhatsNewView(CHTMLDoc& document, QWidget* parent = nullptr);

    WhatsNewPages& Pages() { return *m_pages; }

private:
    std::unique_ptr<WhatsNewPages> m_pages;
};

QWidget* CreateWhatsNewView(CDocument& document);
