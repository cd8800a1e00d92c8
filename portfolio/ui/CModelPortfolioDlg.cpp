/*
 * Chooses what a new model account is built from. The first three list entries map straight to
 * files in the data folder, while the last asks for a ticker list and, once one is chosen, opens
 * the setup options. m_selection and m_path change together in OnSelectionChange; Setup and Amount
 * read the controls directly. Accepting checks the amount only when the chosen setup needs it.
 */
#include "portfolio/ui/CModelPortfolioDlg.h"

#include "platform/core/Prompts.h"
#include "platform/ui/CPropertySheet.h"
#include "portfolio/core/PortfolioImport.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

CModelPortfolioDlg::CModelPortfolioDlg(const QString& dataFolder, const QString& listFolder, QWidget* parent)
    : QDialog(parent), m_dataFolder(dataFolder), m_listFolder(listFolder)
{
    setWindowTitle(QStringLiteral("Create Model Account"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select the type of model account you want to create.")));
    m_list = new QComboBox;
    m_list->addItems({QStringLiteral("Stocks with above average price potential"),
                      QStringLiteral("Stocks for income and potential price appreciation"),
                      QStringLiteral("Stocks with long-term price growth potential"), QStringLiteral("User List")});
    layout->addWidget(m_list);
    auto* note = new QLabel(QStringLiteral(
        "The model accounts follow the publisher's model portfolios; their commentary explains each pick. "
        "User lists are the ticker lists you saved after running a filter."));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* group = new QGroupBox(QStringLiteral("Setup Options:"));
    auto* gl = new QVBoxLayout(group);
    m_setup = new QButtonGroup(this);
    // The position here is the button id that Setup returns: 0 for a total spread equally, 1 for a
    // sum each, 2 for shares each.
    const char* texts[] = {"Equally weighted to a total of", "$10,000 each", "100 shares each"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(texts[i]));
        m_setup->addButton(b, i);
        gl->addWidget(b);
        if (i == 0) {
            m_amount = new QLineEdit(QStringLiteral("$10,000.00"));
            m_amount->setAccessibleName(b->text()); // the caption a refusal names
            gl->addWidget(m_amount);
        }
    }
    layout->addWidget(group);
    m_setup->button(0)->setChecked(true);
    // The setup options apply to ticker lists only, so they stay disabled until OnSelectionChange
    // has a file.
    EnableSetup(false);
    m_amount->setEnabled(false);
    // Matches the preselected entry 0. The change signal is connected afterwards and does not fire
    // for that entry, so without this line an immediate OK would leave the path empty.
    m_path = QDir(m_dataFolder).filePath(portfolio::ModelPortfolioFileName(0));
    connect(m_list, &QComboBox::currentIndexChanged, this, &CModelPortfolioDlg::OnSelectionChange);
    // Only the equal weighting (id 0) uses the total. idClicked reports user clicks, not
    // setChecked calls, so code that checks a button must set the box's state itself.
    connect(m_setup, &QButtonGroup::idClicked, this, [this](int id) { m_amount->setEnabled(id == 0); });
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &CModelPortfolioDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

void CModelPortfolioDlg::EnableSetup(bool on)
{
    for (QAbstractButton* b : m_setup->buttons())
        b->setEnabled(on);
}

void CModelPortfolioDlg::OnSelectionChange(int index)
{
    m_selection = index;
    // Indexes 0 to 2 name model portfolios, and the path follows at once without a prompt.
    if (index >= 0 && index < kUserList) {
        m_path = QDir(m_dataFolder).filePath(portfolio::ModelPortfolioFileName(index));
        return;
    }
    // Holds until a file is picked: after a cancelled prompt Path is the bare data folder,
    // Selection is 3 and the setup options are unchanged.
    m_path = m_dataFolder;
    prompts::FileRequest request;
    request.caption = QStringLiteral("Open Custom Ticker List");
    request.directory = m_listFolder;
    request.filter = QStringLiteral("Ticker Lists (*.kwt)|*.kwt|All Files (*.*)|*.*||");
    const QString chosen = prompts::Service().OpenFile(request);
    if (chosen.isEmpty())
        return;
    m_path = chosen;
    EnableSetup(true);
    m_amount->setEnabled(true);
    // Locking the list keeps selection and path in step with the opened file, and means the setup
    // options never need disabling again.
    m_list->setEnabled(false);
    m_setup->button(0)->setChecked(true);
}

// checkedId is -1 when nothing is checked; that counts as setup 0.
int CModelPortfolioDlg::Setup() const { return std::max(0, m_setup->checkedId()); }

double CModelPortfolioDlg::Amount() const
{
    // Reads the box as it stands, even when disabled, so the figure matters only for a ticker list
    // with setup 0.
    return FigureValue(m_amount);
}

void CModelPortfolioDlg::accept()
{
    // The total is read only for a ticker list set up equally weighted, the one that uses it.
    double amount = 0.0;
    // The order of the tests matters: TakeAmount runs only for an enabled box with setup 0, and
    // its refusal keeps the dialog open. The local value is dropped; callers use Amount.
    if (m_amount->isEnabled() && Setup() == 0 && !TakeAmount(m_amount, &amount))
        return;
    QDialog::accept();
}
