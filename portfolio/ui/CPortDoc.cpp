#include "portfolio/ui/CPortDoc.h"

#include "app/core/PryxAppBase.h"
#include "platform/core/Prompts.h"

CPortDoc::CPortDoc(QString dataFolder) : m_dataFolder(std::move(dataFolder))
{
    if (m_dataFolder.isEmpty())
        m_dataFolder = theApp().Settings().dataFolder;
}

CPortDoc::~CPortDoc() { SaveOnClose(); }

bool CPortDoc::OnNewDocument()
{
    // The window is captioned for what it does, not by the template's name.
    SetTitle(QStringLiteral("Portfolio Management"));
    Reload();
    return true;
}

bool CPortDoc::OnOpenDocument(const QString& path)
{
    (void)path;  // the portfolio always lives in the data folder
    return OnNewDocument();
}

void CPortDoc::Reload()
{
    m_outcome = m_model.Load(m_dataFolder);
    m_saved = false;
}

Result CPortDoc::SaveAll()
{
    if (m_model.SaveRefused() || m_outcome.status == portfolio::LoadOutcome::Unreadable)
        return Result::Ok();
    return m_model.Save(m_dataFolder);
}

void CPortDoc::SaveOnClose()
{
    if (m_saved)
        return;
    m_saved = true;
    // A portfolio that did not load whole is left as it is on disk; Save shows a failure.
    if (m_model.SaveRefused() || m_outcome.status == portfolio::LoadOutcome::Unreadable)
        return;
    // Opening and closing a window on a folder without accounts writes nothing.
    if (m_model.Accounts().empty() && m_outcome.status != portfolio::LoadOutcome::Loaded)
        return;
    m_model.Save(m_dataFolder);
}
