/*
 * Fills a window with a centred label giving the document's title, its kind and, if set, its
 * address. The document must have its title and address before the view is built, because the text
 * is composed once in the constructor and not refreshed.
 */
#include "app/ui/CPlaceholderView.h"

#include "app/core/PryxAppBase.h"
#include "app/ui/CMainFrame.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

bool CPlaceholderDoc::OnNewDocument()
{
    CPryxAppBase& app = theApp();
    switch (m_docType) {
    case doctype::HTML:
    case doctype::Alert:
        // Only HTML and Alert take the pending address; they then share the title step below.
        m_strAddress = app.m_strNextUrl;
        [[fallthrough]];
    case doctype::CY:
    case doctype::GV:
    case doctype::WhatsNew:
    case doctype::Chart:
        if (!app.m_strNextTitle.isEmpty())
            SetTitle(app.m_strNextTitle);
        break;
    case doctype::QL:
        if (CMainFrame* frame = CMainFrame::Get(); frame && !frame->m_strCurrentScreenName.isEmpty())
            SetTitle(frame->m_strCurrentScreenName);
        break;
    default:
        break;
    }
    return true;
}

bool CPlaceholderDoc::OnOpenDocument(const QString& path)
{
    CDocument::OnOpenDocument(path);
    m_strAddress = path;
    return true;
}

CPlaceholderView::CPlaceholderView(CPlaceholderDoc& document, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // The label gets HTML, so an unescaped "<" or "&" in a title would be read as markup.
    QString text = QStringLiteral("<h3>%1</h3><p>%2 window</p>")
                       .arg(document.GetTitle().toHtmlEscaped(), doctype::DocumentName(document.DocType()).toHtmlEscaped());
    if (!document.Address().isEmpty())
        text += QStringLiteral("<p>%1</p>").arg(QDir::toNativeSeparators(document.Address()).toHtmlEscaped());
    label->setText(text);
    layout->addWidget(label);
    setMinimumSize(320, 200);
}
