#include "tests/common/ListWindowHost.h"

#include "companydb/ui/CompanyListTemplate.h"
#include "resources/core/CommandIds.h"

#include <QLayout>
#include <QMdiArea>

ListWindowHost::ListWindowHost(std::function<void(CQLView&)> attach)
    : m_template(CreateCompanyListTemplate(std::move(attach))),
      m_frame(std::make_unique<CMDIFrameWnd>(res::IDR_QLTYPE))
{
}

ListWindowHost::~ListWindowHost()
{
    // The windows go before the template their documents point to.
    m_frame.reset();
}

CQLChildFrame* ListWindowHost::Open(const QString& listPath)
{
    return static_cast<CQLChildFrame*>(m_template->OpenDocumentFile(listPath));
}

void ListWindowHost::Resize(int width, int height)
{
    m_areaSize = QSize(width, height);
    FitArea();
}

void ListWindowHost::Show()
{
    m_frame->show();
    FitArea();
}

void ListWindowHost::FitArea()
{
    if (!m_areaSize.isValid())
        return;
    // The frame's own parts (an empty menu bar) are laid out once it is shown or laid out.
    m_frame->layout()->activate();
    const QSize chrome = m_frame->size() - Area().size();
    m_frame->resize(m_areaSize + chrome);
}

QMdiArea& ListWindowHost::Area() const { return *m_frame->MdiArea(); }
