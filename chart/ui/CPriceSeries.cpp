/*
 * Edits how the price pane is drawn and at what period. CPriceSeries copies the settings of the
 * view's document into its own m_settings and lends that one copy to both pages by reference, so a
 * choice on either page lands in the same object. Each page reports a change with Modified, which
 * enables Apply; on OK that enabled state also serves as the record that something is still to be
 * applied. OnApplyNow writes the copy back to the document, replots, then lays out and redraws the
 * chart.
 */
#include "chart/ui/CPriceSeries.h"

#include "chart/core/CTechDoc.h"
#include "chart/core/PriceSeriesPlot.h"
#include "chart/core/SyncDisplay.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/LineStylePickers.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
constexpr int kUpButton = 1336;
constexpr int kDownButton = 1337;
}

CPPagePriceStyle::CPPagePriceStyle(ChartSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* form = new QFormLayout(this);
    m_style = new QComboBox(this);
    m_style->addItems({QStringLiteral("Open High Low Close"), QStringLiteral("High Low Close"), QStringLiteral("Candlestick"), QStringLiteral("Line")});
    m_up = new QPushButton(this);
    m_down = new QPushButton(this);
    m_weight = new CPenStyleComboBox(this);
    m_weight->FillWidths();
    form->addRow(QStringLiteral("Style:"), m_style);
    form->addRow(QStringLiteral("Up:"), m_up);
    form->addRow(QStringLiteral("Down:"), m_down);
    form->addRow(QStringLiteral("Weight:"), m_weight);

    m_crUp = settings.colorUp;
    m_crDown = settings.colorDown;
    ShowColor(m_up, m_crUp);
    ShowColor(m_down, m_crDown);
    // A chart type outside 0 to 3 selects no row (-1), so the box is blank instead of showing a
    // style the settings do not hold.
    m_style->setCurrentIndex(settings.chartType >= 0 && settings.chartType < 4 ? settings.chartType : -1);
    // A code of 0 counts as no code: m_nGraphType then keeps its initial value from the class.
    m_nGraphType = PriceGraphTypeCode(settings.chartType) ? PriceGraphTypeCode(settings.chartType) : m_nGraphType;
    m_weight->setCurrentIndex(std::clamp(settings.penWidthIndex, 0, 3));
    m_nPenWidth = settings.PenWidth();

    // QComboBox::activated comes only from the user, so the setCurrentIndex calls above write
    // nothing to the settings and emit no Modified.
    connect(m_style, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        m_nGraphType = PriceGraphTypeCode(index);
        m_settings.WriteChartType(index);
        emit Modified();
    });
    connect(m_weight, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // Rows count from 0 and widths from 1: row 2 gives width 3, while the settings keep the
        // row, 2.
        m_nPenWidth = index + 1;
        m_settings.WritePenWidthIndex(index);
        emit Modified();
    });
    auto choose = [this](int id) {
        const COLORREF current = id == kUpButton ? m_crUp : m_crDown;
        const QColor color = QColorDialog::getColor(ToQColor(current), this);
        if (color.isValid())
            OnColorChosen(id, FromQColor(color));
    };
    connect(m_up, &QPushButton::clicked, this, [choose] { choose(kUpButton); });
    connect(m_down, &QPushButton::clicked, this, [choose] { choose(kDownButton); });
}

void CPPagePriceStyle::ShowColor(QPushButton* button, COLORREF color)
{
    button->setStyleSheet(QStringLiteral("background-color: %1; min-width: 60px;").arg(ToQColor(color).name()));
}

// Keeps three places in step: the page's member, the settings and the button's face. An id other
// than the two buttons' changes nothing and emits no Modified.
void CPPagePriceStyle::OnColorChosen(int controlId, COLORREF color)
{
    if (controlId == kUpButton) {
        m_crUp = color;
        m_settings.WriteColorUp(color);
        ShowColor(m_up, color);
    } else if (controlId == kDownButton) {
        m_crDown = color;
        m_settings.WriteColorDown(color);
        ShowColor(m_down, color);
    } else {
        return;
    }
    emit Modified();
}

CPPagePeriodicity::CPPagePeriodicity(ChartSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Select Periodicity:"), this);
    auto* inner = new QVBoxLayout(group);
    m_buttons = new QButtonGroup(this);
    const char* names[] = {"&Daily", "&Weekly", "&Monthly", "&Quarterly", "&Annually"};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(names[i]), group);
        // The button's id is the periodicity itself, so the order of the names fixes the stored
        // value: Daily is 0, Annually is 4.
        m_buttons->addButton(radio, i);
        inner->addWidget(radio);
    }
    layout->addWidget(group);
    m_nPeriodicity = settings.periodicity;
    // A periodicity that has no button leaves the group unchecked. setChecked does not emit
    // idClicked, so opening the page writes nothing.
    if (QAbstractButton* b = m_buttons->button(settings.periodicity))
        b->setChecked(true);
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) {
        m_nPeriodicity = id;
        m_settings.WritePeriodicity(id);
        emit Modified();
    });
}

CPriceSeries::CPriceSeries(const QString& caption, CTechView* view, int startPage, SyncDisplay* pane, bool existing, QWidget* parent)
    : QDialog(parent ? parent : view), m_bExisting(existing), m_pPane(pane), m_pView(view)
{
    setWindowTitle(caption);
    // Must come before the pages are made, since their constructors read their starting values
    // from m_settings. Without a view the sheet works on default settings.
    if (view)
        m_settings = view->TechDoc().m_settings;
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_stylePage = new CPPagePriceStyle(m_settings, m_tabs);
    m_periodPage = new CPPagePeriodicity(m_settings, m_tabs);
    m_tabs->addTab(m_stylePage, QStringLiteral("Style/Color"));
    m_tabs->addTab(m_periodPage, QStringLiteral("Periodicity"));
    m_tabs->setCurrentIndex(std::clamp(startPage, 0, 1));
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    m_apply = buttons->button(QDialogButtonBox::Apply);
    m_apply->setEnabled(false);
    // Hidden when m_bExisting is false, yet a change still enables it, because accept() reads that
    // state.
    m_apply->setVisible(m_bExisting);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPriceSeries::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, &CPriceSeries::OnApplyNow);
    // A change enables Apply (OK applies it too).
    connect(m_stylePage, &CPPagePriceStyle::Modified, this, [this] { m_apply->setEnabled(true); });
    connect(m_periodPage, &CPPagePeriodicity::Modified, this, [this] { m_apply->setEnabled(true); });
}

void CPriceSeries::OnApplyNow()
{
    // Without a view or a pane nothing is applied and Apply keeps its state; accept() closes the
    // sheet all the same.
    if (!m_pView || !m_pPane)
        return;
    CTechDoc& doc = m_pView->TechDoc();
    doc.m_settings = m_settings;
    const bool periodChanged = PriceSeriesApply(*m_pPane, m_bResetZoom);
    if (periodChanged)
        m_pView->RecomputeIndicators(false);
    m_pView->LayoutPanes();
    m_pView->RedrawChart();
    m_apply->setEnabled(false);
}

void CPriceSeries::accept()
{
    if (m_apply->isEnabled())
        OnApplyNow();
    QDialog::accept();
}
