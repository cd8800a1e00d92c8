#include "portfolio/ui/PortfolioOutputs.h"

#include "platform/core/Prompts.h"
#include "platform/core/SafeSave.h"
#include "platform/core/Text1252.h"
#include "portfolio/ui/CPortView.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/core/PortfolioSummary.h"
#include "app/core/AppSettings.h"
#include "app/core/PryxAppBase.h"

#include <QDir>
#include <QFileInfo>

namespace portfolioout {

QByteArray ExportText(const CPortView& view)
{
    QByteArray out;
    const int rows = view.GetRowCount();
    const int cols = view.GetColCount();
    for (int r = 0; r <= rows; ++r) {
        for (int c = 1; c <= cols; ++c) {
            if (c > 1)
                out += '\t';
            QString text = view.ComposeStyle(r, c).GetValue();
            text.replace(QLatin1Char('\t'), QLatin1String("\\t"));
            text.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text.replace(QLatin1Char('\r'), QLatin1Char(' '));
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            out += text1252::Encode(text);
        }
        out += "\r\n";
    }
    return out;
}

bool OnExport(CPortView& view)
{
    prompts::FileRequest request;
    request.caption = QStringLiteral("Export");
    request.filter = QStringLiteral("Text Files (*.txt);;All Files (*)");
    QString path = prompts::Service().SaveFile(request);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    if (!safesave::WriteFile(path, ExportText(view))) {
        prompts::Show(QStringLiteral("File %1 could not be opened!").arg(QDir::toNativeSeparators(path)));
        return false;
    }
    return true;
}

bool OnSummaryReport(CPortView& view)
{
    QString path;
    portfolio::PortfolioModel& model = view.Document().Model();
    const Result written = portfolio::WriteSummaryReport(model, theApp().Settings().tempFolder, model.Now(), &path);
    if (!written) {
        prompts::Show(written.message, QString(), prompts::Buttons::Ok, prompts::Icon::Warning);
        return false;
    }
    theApp().OpenWebPage(path);
    return true;
}

void Install(CPortView& view)
{
    CPortView* v = &view;
    view.OnCommand(kCmdExport, [v] { OnExport(*v); });
    view.OnCommand(kCmdSummaryReport, [v] { OnSummaryReport(*v); });
}

} // namespace portfolioout
