/*
 * Lets the user pick one of three portfolio sources and then a file. OK turns the checked button
 * into an end code and a file request, runs the file prompt and closes the dialog with that code.
 * The caller learns the importer from EndCode and the file from Path.
 */
#include "portfolio/ui/CImportPortfolioDlg.h"

#include "appservices/core/PryxAppBase.h"
#include "platform/core/Prompts.h"
#include "platform/ui/HelpPopups.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

CImportPortfolioDlg::CImportPortfolioDlg(const QString& dataFolder, QWidget* parent)
    : QDialog(parent), m_dataFolder(dataFolder)
{
    setWindowTitle(QStringLiteral("Import Existng Portfolio"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select the type of Porfolio you want to import:")));
    m_group = new QButtonGroup(this);
    const char* texts[] = {"Marrowby Quillane (Version 2.1)", "MSN Money Portfolio Manager", "Quicken 2000, 2001, 2002, 2003"};
    // The buttons' pop-up help: the dialog's help base plus each button's control id.
    const uint32_t helpIds[] = {0x81CE0000u + 1259, 0x81CE0000u + 1012, 0x81CE0000u + 1013};
    HelpPopups::Map help;
    // The index ties together the caption, the help id, the button id and the case labels in
    // accept, so a reordering has to change all of them.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(texts[i]));
        m_group->addButton(b, i);
        layout->addWidget(b);
        help.emplace_back(b, helpIds[i]);
    }
    HelpPopups::Install(this, std::move(help), [] { return theApp().Settings().installFolder; });
    // A preset choice means Choice returns 0 from the start; with no button checked it would be
    // -1.
    SetChoice(0);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &CImportPortfolioDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

int CImportPortfolioDlg::Choice() const { return m_group->checkedId(); }
void CImportPortfolioDlg::SetChoice(int choice)
{
    // An id without a button leaves the present choice as it is.
    if (QAbstractButton* b = m_group->button(choice))
        b->setChecked(true);
}

// Closes through done with the importer's code instead of QDialog::Accepted, so Qt emits finished
// but not accepted; callers have to compare the result with the kCode constants.
void CImportPortfolioDlg::accept()
{
    // Every file is asked for: no drive is searched.
    prompts::FileRequest request;
    switch (Choice()) {
    case 0:
        m_endCode = kCodeSurvey;
        request.caption = QStringLiteral("Import");
        request.directory = m_dataFolder;
        // Only this source has a known file name to propose; the other two start in the documents
        // folder with just a filter.
        request.fileName = QStringLiteral("port2.kws");
        request.filter = QStringLiteral("Portfolio Files (*.kws)|*.kws|All Files (*.*)|*.*||");
        break;
    case 1:
        m_endCode = kCodeInvestor;
        request.caption = QStringLiteral("Import");
        request.directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        request.filter = QStringLiteral("Portfolio Files (*.inv)|*.inv|All Files (*.*)|*.*||");
        break;
    case 2:
        m_endCode = kCodeQuicken;
        request.caption = QStringLiteral("Import Quicken File");
        request.directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        request.filter = QStringLiteral("Quicken Import Files (*.qif)|*.qif|All Files (*.*)|*.*||");
        break;
    // Reached when no button is checked (Choice is -1); no file is asked for.
    default:
        prompts::Show(QStringLiteral("Cannot find source file"));
        done(m_endCode);
        return;
    }
    m_path = prompts::Service().OpenFile(request);
    // A cancelled prompt still ends with the importer's code, so the caller must test Path for
    // empty before importing.
    if (m_path.isEmpty())
        prompts::Show(QStringLiteral("Unable to find a portfolio to import."));
    done(m_endCode);
}
