/*
 * Bundles the factories for a list's document, child frame and view into one document template,
 * with an optional hook that runs on each view before it is handed back.
 */
#include "companydb/ui/CompanyListTemplate.h"

#include "companydb/ui/CQLChildFrame.h"
#include "companydb/ui/CQLDoc.h"
#include "companydb/ui/CQLView.h"
#include "resources/core/CommandIds.h"

std::unique_ptr<CDocTemplate> CreateCompanyListTemplate(std::function<void(CQLView&)> attach)
{
    return std::make_unique<CDocTemplate>(
        res::IDR_QLTYPE, QString::fromLatin1(kCompanyListDocString),
        [] { return std::make_unique<CQLDoc>(); }, [] { return new CQLChildFrame; },
        [attach = std::move(attach)](CDocument& document) -> QWidget* {
            auto* view = new CQLView(dynamic_cast<CQLDoc*>(&document));
            // Calling an empty std::function throws, and attach is empty by default.
            if (attach)
                attach(*view);
            return view;
        });
}
