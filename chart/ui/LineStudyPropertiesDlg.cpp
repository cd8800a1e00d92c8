/*
 * Builds the property dialog of one line study and writes its boxes back into the study. The
 * constructor picks a page from the study's kind and creates the controls that page needs; the
 * others stay null, which the shared loops test for. Apply checks the typed dates and figures,
 * turns dates into bars, moves the anchors or replaces the text, sets the pen and redraws the
 * chart; OK takes the same path through accept. The dialog keeps references to the view and the
 * study, so both must outlive it, and the study's kind must not change while it is open.
 */
#include "chart/ui/LineStudyPropertiesDlg.h"

#include "chart/core/CShapeComponent.h"
#include "chart/core/CTechDoc.h"
#include "chart/core/LineStudyPages.h"
#include "chart/ui/CTechView.h"
#include "chart/ui/LineStylePickers.h"

#include "platform/core/Profile.h"
#include "platform/ui/DateField.h"
#include "platform/ui/FontChooserDlg.h"

#include "platform/ui/CPropertySheet.h"
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QPushButton>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace {

// The bar's date in a date box: an impossible date typed there is refused on OK or Apply
// with the text kept, never taken as the first bar.
// A refusal names a value or date by its group: "Ending Value", "Starting Date".
void NameByGroup(QWidget* field, QWidget* parent, const QString& what)
{
    // The colon goes, so "Starting:" gives "Starting Value". A parent that is not a group box
    // leaves the field unnamed, as on the pages that put a box straight on the page widget.
    if (auto* group = qobject_cast<QGroupBox*>(parent)) {
        QString title = group->title();
        title.remove(QLatin1Char(':'));
        field->setAccessibleName(title.trimmed() + QLatin1Char(' ') + what);
    }
}

DateField* DateEdit(QWidget* parent, const CTechDoc& doc, double bar)
{
    // DateOfBar turns the anchor's bar position into a date; Apply goes the other way with
    // BarFromDate over the same m_pDates.
    auto* field = new DateField(linestudy::DateOfBar(doc.m_pDates, bar), parent);
    NameByGroup(field, parent, QStringLiteral("Date"));
    return field;
}

// No length limit: one would drop the keystrokes past it and change the figure typed.
QLineEdit* ValueEdit(QWidget* parent, double value)
{
    // Four decimals, so 12.5 opens as 12.5000.
    auto* edit = new QLineEdit(QString::asprintf("%.4f", value), parent);
    NameByGroup(edit, parent, QStringLiteral("Value"));
    return edit;
}

} // namespace

// Runs after the box has changed: it compares the new text with `before` to find where the
// insertion begins and takes the excess off the insertion's end. With a limit of 5, pasting "XYZ"
// after the "ab" of "abcd" gives "abXYZcd", 2 too many; the insertion starts at 2 and the cursor
// stands at 5, so 3 characters stay in front of it and the result is "abXcd". The limit counts
// UTF-16 units, as QString does.
QString linestudy::KeepTextWithinLimit(QPlainTextEdit& edit, const QString& before, int limit)
{
    const QString text = edit.toPlainText();
    const qsizetype excess = text.size() - limit;
    if (excess <= 0)
        return text;
    // The cursor ends what was just put in; the text behind it was there before.
    const int end = edit.textCursor().position();
    // What follows the cursor is taken as old text, so before.size() - behind is how much old text
    // stood in front of it. That bounds the search for the common beginning. If it is negative,
    // the cursor did not end an insertion: the search does not run and the plain cut below is
    // taken.
    const qsizetype behind = text.size() - end;
    qsizetype start = 0;
    const qsizetype same = std::min<qsizetype>(end, before.size() - behind);
    while (start < same && text[start] == before[start])
        ++start;
    QString kept;
    int cursorAt = 0;
    // The excess must fit between the start of the insertion and the cursor, or cutting it would
    // eat into text that stood there before.
    if (end - excess >= start && before.size() - behind >= 0) {
        kept = text.left(end - excess) + text.mid(end);
        cursorAt = int(end - excess);
    } else {
        // The cursor does not end a long enough insertion, for example after setPlainText, which
        // leaves it at the start; the text is then cut at its end.
        kept = text.left(limit);
        cursorAt = int(kept.size());
    }
    // Without this, setPlainText would emit textChanged and run the dialog's handler again from
    // inside itself.
    const QSignalBlocker quiet(&edit);
    edit.setPlainText(kept);
    QTextCursor cursor = edit.textCursor();
    // setPlainText moved the cursor to the start; it goes back to where the kept part of the
    // insertion ends.
    cursor.setPosition(cursorAt);
    edit.setTextCursor(cursor);
    return kept;
}

// The boxes are filled from the study before the change signals are connected near the end, so
// opening the dialog does not enable Apply. m_applyButton is also created late, and code that runs
// before then must cope with a null button.
LineStudyPropertiesDlg::LineStudyPropertiesDlg(CTechView& view, CShapeComponent& shape, QWidget* parent)
    : QDialog(parent), m_view(view), m_shape(shape)
{
    setWindowTitle(shape.m_strName);
    auto* outer = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    outer->addWidget(tabs);
    const CTechDoc& doc = view.TechDoc();
    // Apply works out the page again from m_strKind and uses that page's date and value boxes
    // without null checks, so its branches and the ones here must stay in step.
    const linestudy::PageKind page = linestudy::PageOf(shape.m_strKind);
    // The first page: where the study lies ("text" for the text page).
    auto* params = new QWidget(tabs);
    tabs->addTab(params, page == linestudy::PageKind::Text ? QStringLiteral("text") : QStringLiteral("Parameters"));
    auto* layout = new QVBoxLayout(params);
    QWidget* parentWidget = params;
    if (page == linestudy::PageKind::TwoPoint) {
        auto* start = new QGroupBox(QStringLiteral("Starting:"), parentWidget);
        auto* startForm = new QFormLayout(start);
        m_startValue = ValueEdit(start, shape.m_dAnchorY[0]);
        m_startDate = DateEdit(start, doc, shape.m_dAnchorX[0]);
        startForm->addRow(QStringLiteral("Value:"), m_startValue);
        startForm->addRow(QStringLiteral("Date:"), m_startDate);
        auto* end = new QGroupBox(QStringLiteral("Ending"), parentWidget);
        auto* endForm = new QFormLayout(end);
        m_endValue = ValueEdit(end, shape.m_dAnchorY[1]);
        m_endDate = DateEdit(end, doc, shape.m_dAnchorX[1]);
        endForm->addRow(QStringLiteral("Value:"), m_endValue);
        endForm->addRow(QStringLiteral("Date:"), m_endDate);
        layout->addWidget(start);
        layout->addWidget(end);
    } else if (page == linestudy::PageKind::ThreePoint) {
        const char* titles[3] = {"Starting:", "Middle", "Ending"};
        // These tables hold the addresses of the members, so the loop fills the same boxes that
        // Apply reads; row i belongs to anchor i.
        QLineEdit** values[3] = {&m_startValue, &m_midValue, &m_endValue};
        DateField** datesOut[3] = {&m_startDate, &m_midDate, &m_endDate};
        for (int i = 0; i < 3; ++i) {
            auto* box = new QGroupBox(QString::fromLatin1(titles[i]), parentWidget);
            auto* form = new QFormLayout(box);
            *values[i] = ValueEdit(box, shape.m_dAnchorY[i]);
            *datesOut[i] = DateEdit(box, doc, shape.m_dAnchorX[i]);
            form->addRow(QStringLiteral("Value:"), *values[i]);
            form->addRow(QStringLiteral("Date:"), *datesOut[i]);
            layout->addWidget(box);
        }
    } else if (page == linestudy::PageKind::Crosshairs) {
        auto* box = new QGroupBox(QStringLiteral("Position:"), parentWidget);
        auto* form = new QFormLayout(box);
        // Anchors 0 and 1 are the ends of the level line and share its value; anchors 2 and 3 are
        // the ends of the upright line and share its date. One anchor of each pair is enough to
        // fill the page.
        m_startValue = ValueEdit(box, shape.m_dAnchorY[0]);
        m_startDate = DateEdit(box, doc, shape.m_dAnchorX[2]);
        form->addRow(QStringLiteral("Value:"), m_startValue);
        form->addRow(QStringLiteral("Date:"), m_startDate);
        layout->addWidget(box);
    } else if (page == linestudy::PageKind::Range) {
        auto* form = new QFormLayout;
        // Quadrant and Tirone studies offer no price field, so m_baseOn stays null for them;
        // m_deviations is created for the two channel kinds alone.
        const bool regression = shape.m_strKind != QLatin1String("quadrant") && shape.m_strKind != QLatin1String("tirone");
        const bool channel = shape.m_strKind == QLatin1String("stderrchannel") || shape.m_strKind == QLatin1String("stddevchannel");
        m_startDate = DateEdit(parentWidget, doc, shape.m_dAnchorX[0]);
        // The range ends at the third anchor when that is in use, otherwise at the second.
        m_endDate = DateEdit(parentWidget, doc, shape.AnchorInUse(2) ? shape.m_dAnchorX[2] : shape.m_dAnchorX[1]);
        form->addRow(regression ? QStringLiteral("Starting:") : QStringLiteral("Starting Date:"), m_startDate);
        form->addRow(regression ? QStringLiteral("Ending") : QStringLiteral("Ending Date:"), m_endDate);
        // These two dates sit outside a group box, so NameByGroup gave them no name.
        m_startDate->setAccessibleName(QStringLiteral("Starting Date"));
        m_endDate->setAccessibleName(QStringLiteral("Ending Date"));
        layout->addLayout(form);
        if (regression) {
            auto* field = new QGroupBox(channel ? QStringLiteral("Caculate using:") : QStringLiteral("Calculate using:"), parentWidget);
            auto* fieldForm = new QFormLayout(field);
            m_baseOn = new QComboBox(field);
            m_baseOn->addItems({QStringLiteral("Open"), QStringLiteral("High"), QStringLiteral("Low"), QStringLiteral("Close")});
            // The choice comes from the user's profile and not from the study, so it shows what
            // was last applied. The item order is the stored value: 0 Open, 1 High, 2 Low, 3
            // Close. The clamp keeps a stored number outside that range from selecting nothing.
            m_baseOn->setCurrentIndex(std::clamp(Profile::User().GetInt(QStringLiteral("Chart Analysis"), QStringLiteral("BaseOn"), 3), 0, 3));
            if (channel)
                fieldForm->addRow(QStringLiteral("Field:"), m_baseOn);
            else
                fieldForm->addRow(m_baseOn);
            layout->addWidget(field);
        }
        if (channel) {
            auto* width = new QGroupBox(QStringLiteral("Deviations:"), parentWidget);
            auto* widthForm = new QFormLayout(width);
            // Typed like every other figure (not in the desktop's form, as a spin box reads it);
            // the width is kept in single precision.
            m_deviations = new QLineEdit(width);
            m_deviations->setAccessibleName(QStringLiteral("Deviations"));
            // Parsed in the C locale, so the decimal point does not depend on the desktop; text
            // that is no number reads as 0.
            const QString stored = Profile::User().GetString(QStringLiteral("Chart Analysis"), QStringLiteral("Deviations"), QStringLiteral("2.0"));
            ShowFigure(m_deviations, double(float(QLocale::c().toDouble(stored))), 0, true);
            auto* defaults = new QPushButton(QStringLiteral("Use Defaults"), width);
            connect(defaults, &QPushButton::clicked, parentWidget, [this] {
                ShowFigure(m_deviations, 2.0, 0, true);
                // A figure set from code emits no textEdited, so Apply is enabled by hand.
                m_applyButton->setEnabled(true);
                if (m_baseOn)
                    m_baseOn->setCurrentIndex(3);
            });
            widthForm->addRow(QStringLiteral("&Units:"), m_deviations);
            widthForm->addRow(defaults);
            layout->addWidget(width);
        }
    } else if (page == linestudy::PageKind::Zones) {
        auto* form = new QFormLayout;
        m_startDate = DateEdit(parentWidget, doc, shape.m_dAnchorX[0]);
        form->addRow(QStringLiteral("Start Date:"), m_startDate);
        layout->addLayout(form);
    } else if (page == linestudy::PageKind::HorizontalLine) {
        auto* form = new QFormLayout;
        m_startValue = ValueEdit(parentWidget, shape.m_dAnchorY[0]);
        form->addRow(QStringLiteral("Value:"), m_startValue);
        layout->addLayout(form);
    } else if (page == linestudy::PageKind::VerticalLine) {
        auto* form = new QFormLayout;
        m_startDate = DateEdit(parentWidget, doc, shape.m_dAnchorX[0]);
        form->addRow(QStringLiteral("Date:"), m_startDate);
        layout->addLayout(form);
        // Shown cleared; a vertical line is drawn in its own pane only.
        m_allPanes = new QCheckBox(QStringLiteral("Show in all panes"), parentWidget);
        layout->addWidget(m_allPanes);
    } else if (page == linestudy::PageKind::Text) {
        m_text = new QPlainTextEdit(shape.m_strText, parentWidget);
        m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
        layout->addWidget(m_text);
        // OnFont changes these copies; the study receives them in Apply.
        m_fontName = shape.m_strFontName;
        m_fontSize = shape.m_nFontSize;
        m_fontButton = new QPushButton(QStringLiteral("&Font"), parentWidget);
        connect(m_fontButton, &QPushButton::clicked, this, &LineStudyPropertiesDlg::OnFont);
        auto* row = new QHBoxLayout;
        row->addWidget(m_fontButton);
        row->addStretch();
        layout->addLayout(row);
    }
    if (page != linestudy::PageKind::Text) {
        // The second page: the study's pen.
        auto* pen = new QWidget(tabs);
        tabs->addTab(pen, QStringLiteral("Indicator Color/Style"));
        auto* form = new QFormLayout(pen);
        // The pickers of pen styles (0 solid, 1 dash, 2 dot, 3 dash dot) and widths 1 to 4.
        auto* style = new CLineStyleComboBox(pen);
        style->FillStyles();
        m_style = style;
        // The list order differs from the style numbers: dash is style 1 but sits at index 2. The
        // item is therefore searched by its data, with index 0, solid, for a style that is not
        // found.
        const int styleItem = m_style->findData(std::clamp(shape.m_nLineStyle, 0, 3));
        m_style->setCurrentIndex(std::max(0, styleItem));
        auto* width = new CPenStyleComboBox(pen);
        width->FillWidths();
        m_width = width;
        // Widths run without gaps, so width 3 is index 2. A weight outside 1 to 4 shows as the
        // nearest one, and Apply then stores that one.
        m_width->setCurrentIndex(std::clamp(shape.m_nLineWeight, 1, 4) - 1);
        m_color = shape.m_crLineColor;
        m_colorButton = new QPushButton(QStringLiteral("Color..."), pen);
        connect(m_colorButton, &QPushButton::clicked, this, [this] {
            const QColor chosen = QColorDialog::getColor(ToQColor(m_color), this);
            // An invalid colour means that the colour dialog was cancelled.
            if (chosen.isValid())
                SetChosenColor(chosen);
        });
        // m_applyButton is still null here, so this call just paints the colour button.
        SetChosenColor(ToQColor(m_color));
        form->addRow(QStringLiteral("Color:"), m_colorButton);
        form->addRow(QStringLiteral("Line style:"), m_style);
        form->addRow(QStringLiteral("Width:"), m_width);
    }
    // OK applies and closes, Apply applies and stays; Cancel leaves what was not applied.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    // accept is virtual, so this signal reaches the override below, which closes the dialog only
    // after Apply succeeded.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_applyButton = buttons->button(QDialogButtonBox::Apply);
    connect(m_applyButton, &QPushButton::clicked, this, [this] { Apply(); });
    outer->addWidget(buttons);

    // Apply waits for a change (and greys again once it applied).
    m_applyButton->setEnabled(false);
    const auto changed = [this] { m_applyButton->setEnabled(true); };
    // textEdited reports the user's typing, not text set from code.
    for (QLineEdit* edit : {m_startValue, m_endValue, m_midValue, m_deviations})
        if (edit)
            connect(edit, &QLineEdit::textEdited, this, changed);
    // Unlike textEdited, textChanged also fires when the text is set from code, so a date the
    // field puts in itself counts as a change.
    for (DateField* date : {m_startDate, m_endDate, m_midDate})
        if (date)
            connect(date->Edit(), &QLineEdit::textChanged, this, changed);
    for (QComboBox* box : {m_baseOn, m_style, m_width})
        if (box)
            connect(box, &QComboBox::currentIndexChanged, this, changed);
    if (m_allPanes)
        connect(m_allPanes, &QCheckBox::toggled, this, changed);
    // Typing in the text page alone does not offer Apply; OK takes the text.
    if (m_text) {
        // textChanged arrives when the old text is already gone, so a copy must be ready before
        // the first change.
        m_lastText = m_text->toPlainText();
        // A text study holds at most 255 characters.
        connect(m_text, &QPlainTextEdit::textChanged, this,
                [this] { m_lastText = linestudy::KeepTextWithinLimit(*m_text, m_lastText, kMaxText); });
    }
}

// The chosen font waits in m_fontName and m_fontSize until Apply. The dialog is given whole
// points, so a size of -85 opens as 8.
void LineStudyPropertiesDlg::OnFont()
{
    // The size is kept in tenths of a point; the text is drawn at its magnitude.
    FontChooserDlg dialog(m_fontName, std::abs(m_fontSize) / 10, 6, 14, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Back to negative tenths of a point: 12 points become -120.
    m_fontSize = -dialog.PointSize() * 10;
    m_fontName = dialog.Face();
    m_applyButton->setEnabled(true);
}

void LineStudyPropertiesDlg::SetChosenColor(const QColor& color)
{
    // The comparison must come before m_color is overwritten, or no colour would ever count as
    // new. Choosing the same colour again leaves Apply as it was.
    if (m_applyButton && FromQColor(color) != m_color)
        m_applyButton->setEnabled(true);
    m_color = FromQColor(color);
    if (m_colorButton)
        m_colorButton->setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
}

// Works in two stages: the date, value and deviation boxes are checked first, and a refusal
// returns false before the study, the profile or the chart is touched; then the branch of the page
// writes. A new check belongs above the first write, or a refused box would leave the study half
// changed.
bool LineStudyPropertiesDlg::Apply()
{
    for (DateField* date : {m_startDate, m_midDate, m_endDate})
        if (date && date->Refused())
            return false;
    // A value that is no number keeps the dialog open on it; the line does not move.
    for (QLineEdit* value : {m_startValue, m_midValue, m_endValue}) {
        // The figure taken here is dropped; the branches below read the boxes again with
        // FigureValue.
        double v = 0.0;
        if (value && !TakeFigure(value, &v))
            return false;
    }
    // A channel is 0 to 4 deviations wide; outside that the range message, and nothing moves.
    double deviations = 2.0;
    // Kinds without this box keep 2.0, which is still passed to ApplyRange.
    if (m_deviations && !TakeDouble(m_deviations, 0.0, 4.0, &deviations))
        return false;
    const CTechDoc& doc = m_view.TechDoc();
    const std::vector<int64_t>& dates = doc.m_pDates;
    const linestudy::PageKind page = linestudy::PageOf(m_shape.m_strKind);
    if (page == linestudy::PageKind::TwoPoint) {
        const double b0 = linestudy::BarFromDate(dates, m_startDate->date());
        const double b1 = linestudy::BarFromDate(dates, m_endDate->date());
        linestudy::ApplyTwoPoints(m_shape, m_view.PaneMapOf(m_shape.m_nPane), doc.BarCount(), b0,
                                  FigureValue(m_startValue), b1, FigureValue(m_endValue));
    } else if (page == linestudy::PageKind::ThreePoint) {
        linestudy::ApplyThreePoints(m_shape, doc.BarCount(), linestudy::BarFromDate(dates, m_startDate->date()),
                                    FigureValue(m_startValue),
                                    linestudy::BarFromDate(dates, m_midDate->date()),
                                    FigureValue(m_midValue),
                                    linestudy::BarFromDate(dates, m_endDate->date()),
                                    FigureValue(m_endValue));
    } else if (page == linestudy::PageKind::Crosshairs) {
        const double v = FigureValue(m_startValue);
        const double b = linestudy::BarFromDate(dates, m_startDate->date());
        // The level line takes the value and keeps its x positions; the upright line takes the bar
        // and keeps its y positions.
        m_shape.SetAnchor(0, m_shape.m_dAnchorX[0], v);
        m_shape.SetAnchor(1, m_shape.m_dAnchorX[1], v);
        m_shape.SetAnchor(2, b, m_shape.m_dAnchorY[2]);
        m_shape.SetAnchor(3, b, m_shape.m_dAnchorY[3]);
    } else if (page == linestudy::PageKind::Range) {
        // Close, for the kinds whose page offers no choice of field.
        int field = 3;
        if (m_baseOn) {
            field = m_baseOn->currentIndex();
            // The next dialog of such a study opens with this choice.
            Profile::User().WriteInt(QStringLiteral("Chart Analysis"), QStringLiteral("BaseOn"), field);
        }
        if (m_deviations) {
            // Narrowed before it is both stored and applied, just as the constructor narrows it on
            // reading: 2.1 becomes about 2.0999999 in each place.
            deviations = float(deviations);
            // Kept with every digit typed (2.125, not 2.13), at least two decimals as ever.
            Profile::User().WriteString(QStringLiteral("Chart Analysis"), QStringLiteral("Deviations"),
                                        typednumber::Show(deviations, 2, true));
        }
        // Pointers to the document's own series, in the same order as the items of m_baseOn.
        linestudy::RangeSeries prices{&doc.m_pOpen, &doc.m_pHigh, &doc.m_pLow, &doc.m_pClose};
        linestudy::ApplyRange(m_shape, m_view.PaneMapOf(m_shape.m_nPane), prices,
                              linestudy::BarFromDate(dates, m_startDate->date()),
                              linestudy::BarFromDate(dates, m_endDate->date()), field, deviations);
    } else if (page == linestudy::PageKind::Zones) {
        linestudy::ApplyZones(m_shape, m_view.PaneMapOf(m_shape.m_nPane),
                              linestudy::BarFromDate(dates, m_startDate->date()));
    } else if (page == linestudy::PageKind::HorizontalLine) {
        const double v = FigureValue(m_startValue);
        // Both ends get the same value, which keeps the line level.
        m_shape.SetAnchor(0, m_shape.m_dAnchorX[0], v);
        m_shape.SetAnchor(1, m_shape.m_dAnchorX[1], v);
    } else if (page == linestudy::PageKind::VerticalLine) {
        const double b = linestudy::BarFromDate(dates, m_startDate->date());
        // Both ends get the same bar, which keeps the line upright.
        m_shape.SetAnchor(0, b, m_shape.m_dAnchorY[0]);
        m_shape.SetAnchor(1, b, m_shape.m_dAnchorY[1]);
    } else if (page == linestudy::PageKind::Text) {
        m_shape.m_strText = m_text->toPlainText();
        m_shape.m_strFontName = m_fontName;
        m_shape.m_nFontSize = m_fontSize;
        // The box follows its text, or the new words are cut off at its old edge.
        m_view.FitTextStudy(m_shape);
    }
    // Null on the text page, which has no pen. m_width is created together with m_style, so one
    // test covers both.
    if (m_style) {
        m_shape.m_crLineColor = m_color;
        // The style is read from the item data and the width from the index, the reverse of the
        // two lookups in the constructor.
        m_shape.m_nLineStyle = m_style->currentData().toInt();
        m_shape.m_nLineWeight = m_width->currentIndex() + 1;
    }
    // The study was changed in place, so the chart is redrawn once, after the last write.
    m_view.RedrawChart();
    m_applyButton->setEnabled(false);
    return true;
}

// When Apply refuses a box, the dialog stays open with what was typed.
void LineStudyPropertiesDlg::accept()
{
    if (Apply())
        QDialog::accept();
}
