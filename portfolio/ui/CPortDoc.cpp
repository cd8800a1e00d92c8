#include "portfolio/ui/CPortDoc.h"

#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"

#include <QDir>
#include <QFile>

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
    m_known = ReadFileImage();
    m_outcome = m_model.Load(m_dataFolder);
    m_saved = false;
}

CPortDoc::FileImage CPortDoc::ReadFileImage() const
{
    FileImage image;
    QFile f(QDir(m_dataFolder).filePath(QLatin1String(portfolio::PortfolioModel::kPortfolioFileName)));
    image.exists = f.open(QIODevice::ReadOnly);
    if (image.exists)
        image.bytes = f.readAll();
    return image;
}

Result CPortDoc::SaveOverKnownFile(bool* declined)
{
    // Two windows (or two copies of the program) over one data folder: the one saving last
    // would silently put back its older portfolio over what the other saved.
    if (ReadFileImage() != m_known) {
        const QString path = QDir::toNativeSeparators(
            QDir(m_dataFolder).filePath(QLatin1String(portfolio::PortfolioModel::kPortfolioFileName)));
        if (prompts::Show(QString::fromLatin1(kChangedElsewhere).arg(path), QString(), prompts::Buttons::YesNo,
                          prompts::Icon::Warning, prompts::Answer::No) != prompts::Answer::Yes) {
            if (declined)
                *declined = true;
            return Result::Fail(QString());
        }
    }
    const Result r = m_model.Save(m_dataFolder);
    if (r)
        m_known = ReadFileImage();
    return r;
}

Result CPortDoc::SaveAll()
{
    if (m_model.SaveRefused() || m_outcome.status == portfolio::LoadOutcome::Unreadable)
        return Result::Ok();
    return SaveOverKnownFile();
}

namespace {
// The portfolio text without its <LASTUSED> line, which only says when it was written.
QByteArray WithoutStamp(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QByteArray& line : text.split('\n'))
        if (!line.startsWith("<LASTUSED>"))
            out += line + '\n';
    return out;
}
} // namespace

bool CPortDoc::HasUnsavedChanges()
{
    if (m_model.Accounts().empty())
        return false;
    QFile f(QDir(m_dataFolder).filePath(QLatin1String(portfolio::PortfolioModel::kPortfolioFileName)));
    if (!f.open(QIODevice::ReadOnly))
        return true;
    return WithoutStamp(f.readAll()) != WithoutStamp(m_model.PortfolioText());
}

Result CPortDoc::SaveForClosing(bool* declined)
{
    // A portfolio that did not load whole is left as it is on disk; Save shows a failure.
    if (m_model.SaveRefused() || m_outcome.status == portfolio::LoadOutcome::Unreadable)
        return Result::Ok();
    // Opening and closing a window on a folder without accounts writes nothing.
    if (m_model.Accounts().empty() && m_outcome.status != portfolio::LoadOutcome::Loaded)
        return Result::Ok();
    return SaveOverKnownFile(declined);
}

void CPortDoc::SaveOnClose()
{
    if (m_saved)
        return;
    m_saved = true;
    SaveForClosing();
}

bool CPortDoc::CanCloseFrame()
{
    if (m_saved)
        return true;
    // The model has already said why its own save failed; a failed column view is said here.
    Result r = m_viewSaver ? m_viewSaver() : Result::Ok();
    if (!r)
        prompts::Error(r.message);
    bool declined = false;
    if (r)
        r = SaveForClosing(&declined);
    if (r) {
        m_saved = true;
        return true;
    }
    const bool drop = prompts::Show(QString::fromLatin1(declined ? kCloseNotSaved : kCloseUnsaved), QString(), prompts::Buttons::YesNo,
                                    prompts::Icon::Warning, prompts::Answer::No) == prompts::Answer::Yes;
    m_saved = drop;  // closing anyway: nothing is tried again on the way out
    return drop;
}
