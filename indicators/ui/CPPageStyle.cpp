/*
 * Builds the three look pages of an indicator sheet from one shared box of colour, line and weight
 * controls. The sheet sets a page's public members, OnInitDialog copies them into the controls,
 * and the handlers write the user's changes back and call SetModified. The trigger's period count
 * differs: its text reaches the member through UpdateData(true). Two sets of line codes are in
 * use, one for the indicator and trigger lines and one for the reference lines.
 */
#include "indicators/ui/CPPageStyle.h"

#include "chart/ui/LineStylePickers.h"
#include "indicators/ui/ColorWell.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The index in this table is the item's position in the line combo, so the order here must match
// the order FillStyles uses.
constexpr int kIndicatorCodes[] = {2, 6, 5, 7};  // "solid", "dot", "dash", "dash dot"

// Builds the rows shared by the three pages and hands the controls back through the last three
// pointers. The box is the controls' Qt parent and deletes them, so the pages must not.
QGroupBox* LookBox(QWidget* parent, const QString& title, const QString& colorLabel, const QString& lineLabel,
                   const QString& weightLabel, ColorWell** well, CLineStyleComboBox** line, CPenStyleComboBox** weight)
{
    auto* box = new QGroupBox(title, parent);
    auto* form = new QFormLayout(box);
    *well = new ColorWell(box);
    *line = new CLineStyleComboBox(box);
    (*line)->FillStyles();
    *weight = new CPenStyleComboBox(box);
    (*weight)->FillWidths();
    form->addRow(colorLabel, *well);
    form->addRow(lineLabel, *line);
    form->addRow(weightLabel, *weight);
    return box;
}

} // namespace

int IndicatorStyleOfItem(int item)
{
    // Item 1 gives code 6; a position outside 0 to 3, such as the -1 of a combo with no selection,
    // gives solid.
    return item >= 0 && item < 4 ? kIndicatorCodes[item] : 2;
}

// The inverse lookup: code 5 gives item 2, and a code not in the table gives item 0, solid.
int ItemOfIndicatorStyle(int code)
{
    for (int i = 0; i < 4; ++i)
        if (kIndicatorCodes[i] == code)
            return i;
    return 0;
}

// ------------------------------------------------------------------ Style

CPPageStyle::CPPageStyle(QWidget* parent) : CPropertyPage(QStringLiteral("Indicator Color/Style"), parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LookBox(this, QStringLiteral("Line Color/Style"), QStringLiteral("Color:"), QStringLiteral("Line:"),
                              QStringLiteral("Weight:"), &m_well, &m_line, &m_weight));
    layout->addStretch(1);
    connect(m_well, &ColorWell::Chosen, this, &CPPageStyle::OnColorChosen);
    // Qt sends activated for a choice by the user and not for setCurrentIndex, so filling the
    // controls in OnInitDialog does not mark the page as modified.
    connect(m_line, &QComboBox::activated, this, [this](int item) {
        m_nLineStyle = IndicatorStyleOfItem(item);
        SetModified();
    });
    connect(m_weight, &QComboBox::activated, this, [this](int item) {
        // Weights count from 1 and items from 0, so the third item is weight 3.
        m_nWeight = item + 1;
        SetModified();
    });
}

void CPPageStyle::OnInitDialog()
{
    // The controls show the pane's own look (not a fixed "solid" / "1").
    m_well->SetColor(m_crColor);
    m_line->setCurrentIndex(ItemOfIndicatorStyle(m_nLineStyle));
    // The clamp keeps the index within 0 to 3: a weight of 0 shows item 0 and a weight of 9 shows
    // item 3. m_nWeight itself is unchanged until the user picks a weight.
    m_weight->setCurrentIndex(std::clamp(m_nWeight, 1, 4) - 1);
}

void CPPageStyle::OnColorChosen(COLORREF color)
{
    m_crColor = color;
    m_well->SetColor(color);
    SetModified();
}

// ------------------------------------------------------------------ Reference Lines

CPPageProperties::CPPageProperties(QWidget* parent) : CPropertyPage(QStringLiteral("Reference Lines"), parent)
{
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Enter value for reference Line."), this));
    m_entry = new QLineEdit(QStringLiteral("0.0"), this);
    m_entry->setAccessibleName(QStringLiteral("Reference Line"));
    left->addWidget(m_entry);
    auto* buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("&Add"), this);
    m_remove = new QPushButton(QStringLiteral("&Remove"), this);
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    left->addLayout(buttons);
    m_list = new QListWidget(this);
    left->addWidget(m_list, 1);
    layout->addLayout(left, 1);
    layout->addWidget(LookBox(this, QStringLiteral("Style"), QStringLiteral("Color:"), QStringLiteral("Line:"),
                              QStringLiteral("Weight:"), &m_well, &m_line, &m_weight),
                      0, Qt::AlignTop);
    connect(m_add, &QPushButton::clicked, this, &CPPageProperties::OnAdd);
    connect(m_remove, &QPushButton::clicked, this, &CPPageProperties::OnRemove);
    connect(m_well, &ColorWell::Chosen, this, &CPPageProperties::OnColorChosen);
    connect(m_line, &QComboBox::activated, this, [this](int item) {
        // Reference lines have their own codes, kept as item data, so the position is not
        // converted through kIndicatorCodes as on the other two pages.
        m_nStyle = m_line->itemData(item).toInt();
        SetModified();
    });
    connect(m_weight, &QComboBox::activated, this, [this](int item) {
        m_nWeight = item + 1;
        SetModified();
    });
}

void CPPageProperties::OnInitDialog()
{
    m_well->SetColor(m_crColor);
    // findData gives -1 for a style the combo does not hold, which then shows as the first item.
    m_line->setCurrentIndex(std::max(0, m_line->findData(m_nStyle)));
    m_weight->setCurrentIndex(std::clamp(m_nWeight, 1, 4) - 1);
    m_entry->setText(QStringLiteral("0.0"));
    m_list->clear();
    // Row i shows m_values[i]. OnAdd and OnRemove change both sides together to keep that pairing.
    for (double v : m_values)
        m_list->addItem(typednumber::ShowUnambiguous(v, 1));
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    m_remove->setEnabled(m_list->count() > 0);
}

void CPPageProperties::OnColorChosen(COLORREF color)
{
    m_crColor = color;
    m_well->SetColor(color);
    SetModified();
}

void CPPageProperties::OnAdd()
{
    double v = 0.0;
    // A refused entry leaves the list and the values as they were.
    if (!TakeFigure(m_entry, &v))
        return;
    // Listed with every digit typed (at least one decimal: "70.0", "12.345"; "12.3450" where
    // the desktop would read "12.345" otherwise), never rounded to another line than the one
    // asked for; a value already listed is not added twice.
    const QString text = typednumber::ShowUnambiguous(v, 1);
    if (m_list->findItems(text, Qt::MatchExactly).isEmpty()) {
        m_list->addItem(text);
        m_values.push_back(v);
    }
    m_remove->setEnabled(true);
    m_entry->setFocus();
    SetModified();
}

void CPPageProperties::OnRemove()
{
    const int s = m_list->currentRow();
    if (s < 0 || s >= m_list->count())
        return;
    // The row above the removed one is selected next: removing row 2 selects row 1. When row 0
    // goes, nothing is selected, and a further Remove returns early until a row is picked.
    const int next = m_list->count() > 1 && s > 0 ? s - 1 : -1;
    // takeItem passes ownership to the caller, so the item is deleted here.
    delete m_list->takeItem(s);
    if (size_t(s) < m_values.size())
        m_values.erase(m_values.begin() + s);
    m_list->setCurrentRow(next);
    if (next < 0)
        m_list->clearSelection();
    m_remove->setEnabled(m_list->count() > 0);
    SetModified();
}

// ------------------------------------------------------------------ Trigger

CPPageTrigger::CPPageTrigger(QWidget* parent) : CPropertyPage(QStringLiteral("Trigger"), parent)
{
    auto* layout = new QVBoxLayout(this);
    m_show = new QCheckBox(QStringLiteral("Show Trigger"), this);
    layout->addWidget(m_show);
    auto* form = new QFormLayout;
    m_periods = new QLineEdit(this);
    form->addRow(QStringLiteral("&Time Periods:"), m_periods);
    layout->addLayout(form);
    layout->addWidget(LookBox(this, QString(), QStringLiteral("&Color:"), QStringLiteral("&Line:"), QStringLiteral("&Weight:"),
                              &m_well, &m_line, &m_weight));
    layout->addStretch(1);
    connect(m_well, &ColorWell::Chosen, this, &CPPageTrigger::OnColorChosen);
    connect(m_line, &QComboBox::activated, this, [this](int item) {
        m_nStyle = IndicatorStyleOfItem(item);
        SetModified();
    });
    connect(m_weight, &QComboBox::activated, this, [this](int item) {
        m_nWeight = item + 1;
        SetModified();
    });
    // Showing or hiding the trigger and its length are applied by OK or by Apply after
    // another change; they alone do not enable Apply.
    connect(m_show, &QCheckBox::toggled, this, [this](bool on) { m_bShown = on; });
}

void CPPageTrigger::OnInitDialog()
{
    m_well->SetColor(m_crColor);
    m_line->setCurrentIndex(ItemOfIndicatorStyle(m_nStyle));
    m_weight->setCurrentIndex(std::clamp(m_nWeight, 1, 4) - 1);
    m_show->setChecked(m_bShown);
    UpdateData(false);
}

bool CPPageTrigger::UpdateData(bool save)
{
    if (!save) {
        m_periods->setText(QString::number(m_nPeriods));
        return true;
    }
    // On a page never shown the entry was not filled from m_nPeriods, so its text must not be
    // read; the member already holds the count.
    if (!IsCreated())
        return true;
    // A count outside 1 to 1000 is refused and the false result tells the caller not to go on.
    return TakeInt(m_periods, 1, 1000, &m_nPeriods);
}

void CPPageTrigger::OnColorChosen(COLORREF color)
{
    m_crColor = color;
    m_well->SetColor(color);
    SetModified();
}
