/*
 * Builds the dialog that formats a chart's background, date axis or one of its value axes, and
 * carries the chosen values into the chart document. The constructor fills controls from the
 * document and the user profile, and leaves the controls of other kinds null, which the shared
 * code tests before use. A change enables Apply; grid and autoscale changes also go straight to
 * the profile, while the document changes only in Apply. Apply checks the typed text first, then
 * hands the values to the chartformat functions and redraws the view. OK runs through Accept,
 * which decides whether the sheet may close.
 */
#include "chart/ui/CFormatSheet.h"

#include "platform/ui/FontChooserDlg.h"

#include "chart/core/CTechDoc.h"
#include "chart/core/ColorRef.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/LineStylePickers.h"
#include "platform/core/Profile.h"
#include "platform/core/Prompts.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/DateField.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Profile section shared by the grid and autoscale keys. The code that reads a key and the code
// that writes it build its name separately, so a renamed key must change in both places.
const QString kSection = QStringLiteral("Chart Analysis");
// The largest figure an axis end takes, either way.
constexpr double kMaxAxisValue = 999999999999.0;

// Reads the bar's date from the annotation text of data group 0. Without dates it answers today,
// so the date fields still get a valid date. A bar outside the data takes the nearest end: with
// 120 dates, -1 reads bar 0 and 500 reads bar 119.
QDate DateOfLabel(const chart::Graph& graph, int bar)
{
    const chart::DataGroup* dates = graph.FindGroup(0);
    if (!dates || dates->Count() == 0)
        return QDate::currentDate();
    bar = std::clamp(bar, 0, dates->Count() - 1);
    return QDateTime::fromSecsSinceEpoch(chartformat::ParseBarDate(dates->Annotation(bar))).date();
}

// The chart's own label font (the view draws with it).
QFont ChartLabelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    return font;
}

// A QFont sized in pixels reports a point size of -1, so a size that isn't positive counts as 8
// before the limits apply. A 16 point font comes out as 14, a 4 point one as 6.
chart::AxisFont ToAxisFont(const QFont& font)
{
    chart::AxisFont out;
    out.family = font.family();
    out.pointSize = std::clamp(font.pointSize() > 0 ? font.pointSize() : 8, 6, 14);
    out.weight = int(font.weight());
    return out;
}

} // namespace

// Returns a reference to one function object shared by all sheets, so assigning to it replaces the
// dialog for each sheet that asks afterwards.
std::function<QFont(const QFont&, QWidget*)>& CFormatSheet::FontChooser()
{
    static std::function<QFont(const QFont&, QWidget*)> chooser = [](const QFont& initial, QWidget* parent) {
        FontChooserDlg dialog(initial.family(), initial.pointSize() > 0 ? initial.pointSize() : 8, 6, 14, parent);
        if (dialog.exec() != QDialog::Accepted)
            return initial;
        // Starts from a copy so that weight, italics and other attributes the dialog doesn't offer
        // survive; only family and size are replaced.
        QFont chosen = initial;
        chosen.setFamily(dialog.Face());
        chosen.setPointSize(dialog.PointSize());
        return chosen;
    };
    return chooser;
}

// Also sets m_font, the font that the button's handler and Apply work on, so a page with an axis
// font has to call this before either runs.
QWidget* CFormatSheet::FontBox(QWidget* page, const chart::AxisFont& current)
{
    m_font = current.Resolve(ChartLabelFont());
    auto* box = new QGroupBox(QStringLiteral("Axis Font"), page);
    m_fontButton = new QPushButton(QStringLiteral("&Font..."), box);
    (new QVBoxLayout(box))->addWidget(m_fontButton);
    connect(m_fontButton, &QPushButton::clicked, this, [this] {
        // Whatever way the dialog ends, its font is the page's (sizes 6 to 14 points).
        m_font = FontChooser()(m_font, this);
        m_font.setPointSize(std::clamp(m_font.pointSize() > 0 ? m_font.pointSize() : 8, 6, 14));
        MarkFontChosen();
    });
    return box;
}

// Index 1 is dot and 2 is dash, the other way round from the study pen codes, so the two mappings
// can't stand in for each other. An index outside 1 to 3, including the -1 of an empty combo box,
// gives a solid line.
Qt::PenStyle CFormatSheet::LinePen(int index)
{
    switch (index) {
    case 1: return Qt::DotLine;
    case 2: return Qt::DashLine;
    case 3: return Qt::DashDotLine;
    default: return Qt::SolidLine;
    }
}

// Controls get their starting values first and their change signals are connected last. Connecting
// earlier would let the filling itself enable Apply and write settings back to the profile.
CFormatSheet::CFormatSheet(CTechView& view, Kind kind, QWidget* parent)
    : QDialog(parent ? parent : &view), m_view(view), m_kind(kind)
{
    CTechDoc& doc = view.TechDoc();
    auto* tabs = new QTabWidget(this);
    switch (kind) {
    case kChart: {
        setWindowTitle(QStringLiteral("Format Chart"));
        m_background = chartformat::Background(doc);
        auto* page = new QWidget(tabs);
        auto* form = new QFormLayout(page);
        auto* colour = new QPushButton(QStringLiteral("..."), page);
        connect(colour, &QPushButton::clicked, this, [this] {
            const QColor c = QColorDialog::getColor(m_background, this);
            // A cancelled colour dialog returns an invalid colour, which must not replace the
            // current one.
            if (c.isValid())
                SetBackground(c);
        });
        form->addRow(QStringLiteral("Background Color:"), colour);
        // The title choices stay with the page; the chart draws no title of its own.
        m_showTitle = new QCheckBox(QStringLiteral("Show Title"), page);
        m_showTitle->setChecked(true);
        m_detailedTitle = new QRadioButton(QStringLiteral("Show Detailed Title"), page);
        // The two radio buttons exclude each other because they share the page as parent; no
        // button group is involved.
        m_simpleTitle = new QRadioButton(QStringLiteral("Show Simple Title"), page);
        m_detailedTitle->setChecked(true);
        form->addRow(m_showTitle);
        form->addRow(m_detailedTitle);
        form->addRow(m_simpleTitle);
        tabs->addTab(page, QStringLiteral("Display Options"));
        break;
    }
    case kXAxis: {
        setWindowTitle(QStringLiteral("Format X-Axis"));
        auto* page = new QWidget(tabs);
        auto* box = new QGroupBox(QStringLiteral("Dates Displayed:"), page);
        auto* form = new QFormLayout(box);
        // Typed as the user's locale writes a date; a text that is no date is refused by
        // OK and Apply with the text kept.
        m_from = new DateField(DateOfLabel(doc.m_graph, doc.m_nZoomFirst), box);
        // A negative m_nZoomLast means the view runs to the newest bar: with 250 bars it becomes
        // 249. With no bars this gives -1, which DateOfLabel copes with.
        const int last = doc.m_nZoomLast >= 0 ? doc.m_nZoomLast : doc.BarCount() - 1;
        m_to = new DateField(DateOfLabel(doc.m_graph, last), box);
        form->addRow(QStringLiteral("From:"), m_from);
        form->addRow(QStringLiteral("To:"), m_to);
        auto* column = new QVBoxLayout(page);
        column->addWidget(box);
        column->addWidget(FontBox(page, chartformat::BarAxisFont(doc)));
        tabs->addTab(page, QStringLiteral("X-Axis"));
        tabs->addTab(GridPage(0), QStringLiteral("Grid"));
        break;
    }
    case kLeftAxis:
    case kRightAxis: {
        const bool left = kind == kLeftAxis;
        setWindowTitle(left ? QStringLiteral("Format Y-Axis (left)") : QStringLiteral("Format Y-Axis (right)"));
        const chartformat::ValueAxis axis = chartformat::CurrentValueAxis(doc, left);
        auto* page = new QWidget(tabs);
        auto* box = new QGroupBox(QStringLiteral("Autoscale:"), page);
        auto* form = new QFormLayout(box);
        const QString prefix = left ? QStringLiteral("YA") : QStringLiteral("YB");
        m_autoMax = new QCheckBox(QStringLiteral("Maximum:"), box);
        m_autoMin = new QCheckBox(QStringLiteral("Minimum:"), box);
        // The box starts ticked only when both the remembered setting and the axis itself say
        // automatic; a 0 in the profile unticks it even if the axis currently scales itself. A
        // missing key counts as 1.
        m_autoMax->setChecked(Profile::User().GetInt(kSection, prefix + QStringLiteral("Max"), 1) != 0 && axis.autoMax);
        m_autoMin->setChecked(Profile::User().GetInt(kSection, prefix + QStringLiteral("Min"), 1) != 0 && axis.autoMin);
        m_max = new QLineEdit(box);
        m_min = new QLineEdit(box);
        // A bound drawn from the prices is a float widened to double: it shows the digits it
        // came with ("7.38", not "7.3800001144409180").
        for (const auto& [edit, bound] : {std::pair{m_max, axis.max}, std::pair{m_min, axis.min}})
            ShowFigure(edit, bound, 2, double(float(bound)) == bound);
        m_max->setAccessibleName(QStringLiteral("Maximum"));
        m_min->setAccessibleName(QStringLiteral("Minimum"));
        // Figures are read as the program shows them, whatever the user's locale: a point
        // before the decimals, commas only grouping thousands ("1,234.5"). No validator
        // filters the keys: one dropped "1.234,5" to "1.2345" without a word; OK and Apply
        // refuse what is no number instead, with the text kept.
        form->addRow(m_autoMax, m_max);
        form->addRow(m_autoMin, m_min);
        m_log = new QCheckBox(QStringLiteral("Use logarithmic scaling"), page);
        m_log->setChecked(axis.logScale);
        auto* column = new QVBoxLayout(page);
        column->addWidget(box);
        column->addWidget(m_log);
        column->addWidget(FontBox(page, axis.font));
        tabs->addTab(page, QStringLiteral("Y-Axis"));
        tabs->addTab(GridPage(1), QStringLiteral("Grid"));
        break;
    }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    // Goes to the sheet's own Accept, not QDialog::accept, so refused text can keep the window
    // open.
    connect(buttons, &QDialogButtonBox::accepted, this, &CFormatSheet::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_applyButton = buttons->button(QDialogButtonBox::Apply);
    // A refused page keeps Apply for the mended text.
    connect(m_applyButton, &QPushButton::clicked, this, [this] {
        if (Apply())
            m_applyButton->setEnabled(false);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);

    // Apply waits for a change. The remembered settings are written the moment their
    // control changes, whatever button closes the sheet.
    m_applyButton->setEnabled(false);
    // Captures nothing but the sheet, so the handlers below can hold copies of it after the
    // constructor has returned.
    const auto changed = [this] { m_applyButton->setEnabled(true); };
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{m_showTitle, m_detailedTitle, m_simpleTitle, m_log})
        if (b)
            connect(b, &QAbstractButton::toggled, this, changed);
    for (DateField* e : {m_from, m_to})
        if (e)
            connect(e->Edit(), &QLineEdit::textChanged, this, changed);
    // textEdited fires only for the user's typing, so text put in by code doesn't enable Apply
    // here; the date boxes use textChanged, which fires for both.
    for (QLineEdit* e : {m_max, m_min})
        if (e)
            connect(e, &QLineEdit::textEdited, this, changed);
    if (m_autoMax) {
        // Must give the same prefix as the one used when the boxes were filled, or the remembered
        // state would be read from another key.
        const QString prefix = kind == kLeftAxis ? QStringLiteral("YA") : QStringLiteral("YB");
        for (const auto& [box, name] : {std::pair<QCheckBox*, QString>{m_autoMax, prefix + QStringLiteral("Max")},
                                        std::pair<QCheckBox*, QString>{m_autoMin, prefix + QStringLiteral("Min")}})
            connect(box, &QCheckBox::toggled, this, [changed, name](bool on) {
                Profile::User().WriteInt(kSection, name, on ? 1 : 0);
                changed();
            });
    }
    if (m_showGrid) {
        const QString suffix = kind == kXAxis ? QStringLiteral("X") : QStringLiteral("Y");
        connect(m_showGrid, &QCheckBox::toggled, this, [changed, suffix](bool on) {
            Profile::User().WriteInt(kSection, QStringLiteral("ShowGrid") + suffix, on ? 1 : 0);
            changed();
        });
        // Stores the combo index from 0 to 3, not the Qt pen style, and the weight below likewise;
        // GridPage reads the same numbers back as indexes.
        connect(m_line, &QComboBox::currentIndexChanged, this, [changed, suffix](int index) {
            Profile::User().WriteInt(kSection, QStringLiteral("GridLine") + suffix, index);
            changed();
        });
        connect(m_weight, &QComboBox::currentIndexChanged, this, [changed, suffix](int index) {
            Profile::User().WriteInt(kSection, QStringLiteral("GridPen") + suffix, index);
            changed();
        });
    }
}

// Holds the colour in the sheet until Apply; unlike the grid colour it isn't written to the
// profile.
void CFormatSheet::SetBackground(const QColor& colour)
{
    m_background = colour;
    if (m_applyButton)
        m_applyButton->setEnabled(true);
}

// The colour is stored as a COLORREF integer, the form GridPage converts back when a sheet is next
// built.
void CFormatSheet::SetGridColour(const QColor& colour)
{
    m_gridColour = colour;
    Profile::User().WriteInt(kSection, QStringLiteral("GridColor") + (m_kind == kXAxis ? QStringLiteral("X") : QStringLiteral("Y")),
                             int(FromQColor(colour)));
    if (m_applyButton)
        m_applyButton->setEnabled(true);
}

// The flag stays set for the life of the sheet, so each later Apply passes the font on again.
void CFormatSheet::MarkFontChosen()
{
    m_bFontChanged = true;
    if (m_applyButton)
        m_applyButton->setEnabled(true);
}

// Fills the controls from the profile, not from the grid the chart shows now. Both value axes use
// the "Y" keys and so share one set of remembered grid settings. The page is created without a
// parent; adding it to the tabs gives it an owner.
QWidget* CFormatSheet::GridPage(int axis)
{
    const QString suffix = axis == 0 ? QStringLiteral("X") : QStringLiteral("Y");
    Profile& profile = Profile::User();
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    m_showGrid = new QCheckBox(QStringLiteral("Show Grid"), page);
    m_showGrid->setChecked(profile.GetInt(kSection, QStringLiteral("ShowGrid") + suffix, 1) != 0);
    // The default 12632256 is 0xC0C0C0, a grey with 192 in each channel.
    m_gridColour = ToQColor(COLORREF(profile.GetInt(kSection, QStringLiteral("GridColor") + suffix, 12632256)));
    auto* colour = new QPushButton(QStringLiteral("..."), page);
    connect(colour, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_gridColour, this);
        if (c.isValid())
            SetGridColour(c);
    });
    // The pickers show sample lines: "solid", "dot", "dash", "dash dot" and the widths 1 to 4.
    auto* line = new CLineStyleComboBox(page);
    // The entries must exist before an index is set, since an empty combo box can't select one.
    line->FillStyles();
    m_line = line;
    // Clamping keeps a stray stored value on a real entry: 7 selects 3, -1 selects 0. Without a
    // stored value the line is index 1, dot.
    m_line->setCurrentIndex(std::clamp(profile.GetInt(kSection, QStringLiteral("GridLine") + suffix, 1), 0, 3));
    auto* weight = new CPenStyleComboBox(page);
    weight->FillWidths();
    m_weight = weight;
    m_weight->setCurrentIndex(std::clamp(profile.GetInt(kSection, QStringLiteral("GridPen") + suffix, 0), 0, 3));
    form->addRow(m_showGrid);
    form->addRow(QStringLiteral("Color:"), colour);
    form->addRow(QStringLiteral("Line:"), m_line);
    form->addRow(QStringLiteral("Weight:"), m_weight);
    return page;
}

// Stops at the first refused box, so the user gets one message at a time. On sheets without date
// fields both pointers are null and nothing is refused.
bool CFormatSheet::DatesRefused()
{
    for (DateField* date : {m_from, m_to})
        if (date && date->Refused())
            return true;
    return false;
}

// Both text checks come before the first change to the document, so bad text leaves the chart
// untouched. The grid is set before the page's own values, so it stays applied when the date range
// or axis is then refused.
bool CFormatSheet::Apply()
{
    if (DatesRefused())
        return false;
    // Nothing is applied while a typed figure is no number.
    double max = 0.0, min = 0.0;
    if (!TakeAxisFigures(&max, &min))
        return false;
    CTechDoc& doc = m_view.TechDoc();
    if (m_showGrid) {
        const int axis = m_kind == kXAxis ? 0 : 1;
        chart::GridStyle grid;
        grid.visible = m_showGrid->isChecked();
        grid.color = m_gridColour;
        grid.pen = LinePen(m_line->currentIndex());
        // The combo index counts from 0 and the width from 1: index 0 draws 1 wide, index 3 draws
        // 4 wide.
        grid.width = m_weight->currentIndex() + 1;
        chartformat::ApplyGrid(doc, axis, grid);
    }
    Result result = Result::Ok();
    switch (m_kind) {
    case kChart:
        chartformat::ApplyBackground(doc, m_background);
        break;
    case kXAxis:
        // Each end is passed as the first moment of its day in local time, in seconds since the
        // epoch.
        result = chartformat::ApplyDateRange(doc, m_from->date().startOfDay().toSecsSinceEpoch(),
                                             m_to->date().startOfDay().toSecsSinceEpoch());
        // The font only with the dates: a refused range leaves both as they were.
        if (result && m_bFontChanged)
            chartformat::ApplyBarAxisFont(doc, ToAxisFont(m_font));
        break;
    case kLeftAxis:
    case kRightAxis: {
        const bool left = m_kind == kLeftAxis;
        chartformat::ValueAxis axis;
        axis.autoMax = m_autoMax->isChecked();
        axis.autoMin = m_autoMin->isChecked();
        // The typed bounds go along even when their automatic box is ticked, which is why both
        // fields must hold valid figures in either case.
        axis.max = max;
        axis.min = min;
        axis.logScale = m_log->isChecked();
        axis.font = ToAxisFont(m_font);
        axis.fontChanged = m_bFontChanged;
        result = chartformat::ApplyValueAxis(doc, left, axis);
        break;
    }
    }
    if (!result)
        prompts::Show(result.message, QStringLiteral(" "));
    // Runs after a refusal too, because the grid may already have changed.
    m_view.RedrawChart();
    m_view.update();
    return result.ok;
}

// The maximum is read first, and a refusal there skips the minimum, so only one field complains.
// Without axis fields the outputs keep the caller's values.
bool CFormatSheet::TakeAxisFigures(double* max, double* min)
{
    if (!m_max)
        return true;
    return TakeDouble(m_max, -kMaxAxisValue, kMaxAxisValue, max) && TakeDouble(m_min, -kMaxAxisValue, kMaxAxisValue, min);
}

// Repeats the checks of Apply because its false result doesn't tell bad text from a refused range
// or axis. Bad text keeps the sheet open; a refusal by the chart shows its message and the sheet
// still closes.
void CFormatSheet::Accept()
{
    // A date that is no date keeps the sheet open with the text to mend.
    if (DatesRefused())
        return;
    // A figure that is no number keeps the sheet open with the text to mend.
    double max = 0.0, min = 0.0;
    if (!TakeAxisFigures(&max, &min))
        return;
    Apply();
    accept(); // OK closes the sheet even after a message
}
