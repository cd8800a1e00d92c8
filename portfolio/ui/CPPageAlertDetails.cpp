/*
 * Two pages of a property sheet edit one holding of the view's document: one its alert settings,
 * the other its note. Neither keeps a pointer to the holding; each finds it again through the
 * view's selection when it has to read or write. On the alert page values go from the record
 * through Load into the controls, user changes raise m_modified, and Apply writes back through
 * Store. The note page instead compares its text with what it last showed. CanApply has to succeed
 * before Apply, because the storing code does not repeat its checks.
 */
#include "portfolio/ui/CPPageAlertDetails.h"

#include "platform/core/Missing.h"
#include "platform/ui/CPropertySheet.h"
#include "portfolio/core/PortfolioAlerts.h"
#include "portfolio/core/PortfolioModel.h"
#include "portfolio/ui/CPortDoc.h"
#include "portfolio/ui/CPortView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <cmath>
#include <limits>
#include <utility>

namespace {
// The frequency entry a stored wait shows as; none for a value the list does not hold.
int ShownWait(int32_t wait) { return wait >= 0 && wait < 4 ? wait : -1; }
} // namespace

// The delegated constructor builds all controls first, so Load has something to fill. Without a
// selected holding the controls stay as built.
CPPageAlertDetails::CPPageAlertDetails(CPortView& view, QWidget* parent)
    : CPPageAlertDetails(parent)
{
    m_view = &view;
    if (const portfolio::PositionRecord* p = Position())
        Load(*p);
}

// Looks the holding up afresh on each call, so a changed selection is followed. The result points
// into the model's container, so use it at once and do not keep it across changes to the
// positions. Null means no view, or a selection outside 0 to size - 1.
portfolio::PositionRecord* CPPageAlertDetails::Position() const
{
    if (!m_view)
        return nullptr;
    auto& positions = m_view->Document().Model().Positions();
    const int index = m_view->SelPosition();
    return index >= 0 && index < int(positions.size()) ? &positions[size_t(index)] : nullptr;
}

void CPPageAlertDetails::showEvent(QShowEvent* event)
{
    CPortfolioPage::showEvent(event);
    const portfolio::PositionRecord* p = Position();
    if (!p)
        return;
    // Coming to the front shows the holding as it is now (limits applied on the Summary
    // page included); what was typed here and not yet applied stays.
    if (!m_modified) {
        Load(*p);
        return;
    }
    // Refreshing the limits cannot lose typed text, since both fields are read-only. The other
    // fields are left out here because they may hold unapplied input.
    for (auto [e, v] : {std::pair{m_high, p->highLimit}, std::pair{m_low, p->lowLimit}})
        if (!IsMissing(v) && v != double(MISSING_VALUE))
            ShowFigure(e, v, 2);
}

// Checks the three editable figures in the order of the table and stops at the first one refused,
// so the user deals with one field at a time. Nothing is written to the holding here.
bool CPPageAlertDetails::CanApply()
{
    const struct {
        QLineEdit* edit;
        bool whole;
    } figures[] = {{m_dollars, false}, {m_percent, false}, {m_volume, true}};
    for (const auto& f : figures) {
        double v = 0.0;
        if (!TakeFigure(f.edit, &v, {f.whole ? typednumber::Kind::Whole : typednumber::Kind::Number, true}))
            return false;
        if (v < 0.0) {
            RefuseEntry(f.edit, f.whole ? QStringLiteral("Please enter an integer of 0 or more.")
                                        : QStringLiteral("Please enter a number of 0 or more."));
            return false;
        }
        // The comparison is made in double, before the figure becomes a 32-bit integer: 2147483647
        // passes, 2147483648 is refused instead of overflowing the stored limit.
        if (f.whole && v > double(std::numeric_limits<int32_t>::max())) {
            RefuseEntry(f.edit, QStringLiteral("Please enter an integer between %1 and %2.").arg(0).arg(std::numeric_limits<int32_t>::max()));
            return false;
        }
    }
    return true;
}

// Clearing m_modified lets the next showEvent reload the whole page from the record. With no
// holding the flag stays set and the input is kept.
void CPPageAlertDetails::Apply()
{
    if (portfolio::PositionRecord* p = Position()) {
        Store(*p);
        m_modified = false;
    }
}

CPPageAlertDetails::CPPageAlertDetails(QWidget* parent)
    : CPortfolioPage(parent)
{
    setWindowTitle(QStringLiteral("Alert Details"));
    auto* layout = new QVBoxLayout(this);
    auto* issue = new QGroupBox(QStringLiteral("Issue alert when:"), this);
    auto* g = new QGridLayout(issue);
    // The position in this list is the slot in alertFlags: caption 3, the volume one, belongs to
    // alertFlags[3]. Load and Store rely on that order, so reordering captions would change the
    // meaning of stored holdings.
    const char* const captions[] = {"&Price reaches High or Low Limit", "Price &moves more than", "Price moves more &than",
                                    "V&olume Exceeds", "&Marrowby Supplement Issued or Rank has changed", "&News"};
    for (int i = 0; i < 6; ++i)
        m_switches[size_t(i)] = new QCheckBox(QString::fromLatin1(captions[i]), issue);
    m_high = new QLineEdit(issue);
    m_low = new QLineEdit(issue);
    // The limits are set on the Summary page: here they are shown as read-only text, on
    // the page's own background, and can be selected and copied.
    for (QLineEdit* limit : {m_high, m_low}) {
        limit->setReadOnly(true);
        limit->setFrame(false);
        QPalette shown = limit->palette();
        shown.setColor(QPalette::Base, palette().color(QPalette::Window));
        limit->setPalette(shown);
        limit->setToolTip(QStringLiteral("Set the limits on the Summary page."));
    }
    m_dollars = new QLineEdit(issue);
    m_percent = new QLineEdit(issue);
    m_volume = new QLineEdit(issue);
    for (QLineEdit* figure : {m_dollars, m_percent, m_volume})
        SelectAllOnFocus(figure);
    m_dollars->setAccessibleName(QStringLiteral("Price moves more than ($)"));
    m_percent->setAccessibleName(QStringLiteral("Price moves more than (%)"));
    m_volume->setAccessibleName(QStringLiteral("Volume Exceeds"));
    g->addWidget(m_switches[0], 0, 0, 1, 4);
    // Alt+H and Alt+L go to the limits.
    auto* highLabel = new QLabel(QStringLiteral("&High Limit:"), issue);
    highLabel->setBuddy(m_high);
    auto* lowLabel = new QLabel(QStringLiteral("&Low Limit:"), issue);
    lowLabel->setBuddy(m_low);
    g->addWidget(highLabel, 1, 0);
    g->addWidget(m_high, 1, 1);
    g->addWidget(lowLabel, 1, 2);
    g->addWidget(m_low, 1, 3);
    g->addWidget(m_switches[1], 2, 0);
    g->addWidget(m_dollars, 2, 1);
    g->addWidget(m_switches[2], 3, 0);
    g->addWidget(m_percent, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("%."), issue), 3, 2);
    g->addWidget(m_switches[3], 4, 0);
    g->addWidget(m_volume, 4, 1);
    g->addWidget(m_switches[4], 5, 0, 1, 4);
    g->addWidget(m_switches[5], 6, 0, 1, 4);
    layout->addWidget(issue);
    auto* frequency = new QGroupBox(QStringLiteral("Frequency:"), this);
    auto* f = new QHBoxLayout(frequency);
    f->addWidget(new QLabel(QStringLiteral("Wait"), frequency));
    m_frequency = new QComboBox(frequency);
    // The index of an entry is the value stored in alertWait, 0 to 3. A new entry goes at the end
    // and needs the bound in ShownWait raised too, or it would show as no choice.
    m_frequency->addItems({QStringLiteral("15 Minutes"), QStringLiteral("30 Minutes"), QStringLiteral("1 Hour"),
                           QStringLiteral("Unitl Next Trading Day")});
    f->addWidget(m_frequency);
    f->addWidget(new QLabel(QStringLiteral("before issuing the same alert for this company."), frequency));
    layout->addWidget(frequency);
    layout->addStretch(1);
    // toggled also fires when code changes a box, so Load raises the flag as well and has to clear
    // it at its end.
    for (QCheckBox* box : m_switches)
        connect(box, &QCheckBox::toggled, this, [this] { m_modified = true; });
    // textEdited, unlike textChanged, fires only for the user's typing, and activated below only
    // for the user's choice; filling these controls from code does not count as a change.
    for (QLineEdit* e : {m_dollars, m_percent, m_volume})
        connect(e, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    connect(m_frequency, &QComboBox::activated, this, [this] { m_modified = true; });
}

void CPPageAlertDetails::Load(const portfolio::PositionRecord& p)
{
    for (int i = 0; i < 6; ++i)
        m_switches[size_t(i)]->setChecked(p.alertFlags[i] != 0);
    // A stored wait outside the list gives index -1, which leaves the box without a selection
    // rather than showing a wrong wait.
    m_frequency->setCurrentIndex(ShownWait(p.alertWait));
    // Every digit of a stored figure shows, so that OK without a change stores it again as it was.
    auto show = [](QLineEdit* e, double v, bool single) {
        if (!IsMissing(v) && v != double(MISSING_VALUE))
            ShowFigure(e, v, 2, single);
    };
    show(m_dollars, p.moveDollars, true);
    show(m_high, p.highLimit, false);
    show(m_low, p.lowLimit, false);
    show(m_percent, p.movePercent, true);
    if (p.volumeLimit != MISSING_INT32)
        ShowFigure(m_volume, p.volumeLimit);
    // This has to come last: the setChecked calls above run the toggled handlers, which set the
    // flag.
    m_modified = false;
}

void CPPageAlertDetails::Store(portfolio::PositionRecord& p) const
{
    // CanApply has taken the figures. Only what the user changed is stored: a field or box
    // left as it was shown keeps the holding's value, and an empty field is no figure (no
    // alert on it).
    TakeOptionalFigure(m_dollars, p.moveDollars);
    TakeOptionalFigure(m_percent, p.movePercent);
    TakeOptionalFigure(m_volume, p.volumeLimit);
    // Flags are compared as on or off, not by number. A stored 5 with its box still ticked stays
    // 5; only a real switch writes 1 or 0.
    for (int i = 0; i < 6; ++i)
        if (m_switches[size_t(i)]->isChecked() != (p.alertFlags[i] != 0))
            p.alertFlags[i] = m_switches[size_t(i)]->isChecked() ? 1 : 0;
    // Both sides use the shown index, so an unlisted value survives: a stored 7 shows as -1 and
    // stays 7 while nothing is chosen. Picking "1 Hour" gives index 2, which is then stored.
    if (m_frequency->currentIndex() != ShownWait(p.alertWait))
        p.alertWait = m_frequency->currentIndex();
}

CPPageComments::CPPageComments(CPortView& view, QWidget* parent)
    : CPortfolioPage(parent), m_view(view)
{
    setWindowTitle(QStringLiteral("Comments"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString(), this));
    auto* label = new QLabel(QStringLiteral("&Notes:"), this);
    m_notes = new QPlainTextEdit(this);
    label->setBuddy(m_notes);
    layout->addWidget(label);
    layout->addWidget(m_notes, 1);
    auto& positions = m_view.Document().Model().Positions();
    const int index = m_view.SelPosition();
    if (index >= 0 && index < int(positions.size())) {
        QString text = positions[size_t(index)].Notes();
        // Only blanks at the end are dropped for display. The stored note keeps them unless the
        // user changes the text.
        while (!text.isEmpty() && text.back() == QLatin1Char(' '))
            text.chop(1);
        m_notes->setPlainText(text);
    }
    // Read back from the editor instead of taken from the record, because the editor may normalise
    // line breaks. Comparing its output with its output makes an untouched note equal.
    m_shown = m_notes->toPlainText();
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        // The field's length bounds what can be typed.
        const QString text = m_notes->toPlainText();
        // The cut is made at the end of the whole text, wherever the insertion was. With a limit
        // of 180, pasting 20 characters at the start of a 170-character note makes 190, and the
        // last 10 of the old note drop off.
        if (text.size() > kMaxNotes) {
            // Without the blocker, setPlainText would enter this handler again. It also puts the
            // cursor at the start, hence the move to the end.
            const QSignalBlocker block(m_notes);
            m_notes->setPlainText(text.left(kMaxNotes));
            m_notes->moveCursor(QTextCursor::End);
        }
        m_modified = true;
    });
}

// Tests the complete text before Apply turns it into the stored form, so a note with characters
// the record cannot hold stops the sheet.
bool CPPageComments::CanApply() { return portfolio::RefuseUnencodable(m_notes->toPlainText()).ok; }

void CPPageComments::Apply()
{
    auto& positions = m_view.Document().Model().Positions();
    const int index = m_view.SelPosition();
    if (index < 0 || index >= int(positions.size()))
        return;
    // A note left as it was shown keeps its stored bytes.
    if (m_notes->toPlainText() == m_shown)
        return;
    QString text = m_notes->toPlainText().left(kMaxNotes);
    // One character replaces one character, so the length limit taken above still holds: "a,b"
    // becomes "a b".
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    positions[size_t(index)].SetNotes(text);
    // Remembers the editor's text, commas included, not the stored form. A second Apply without
    // further typing then finds no difference and returns early.
    m_shown = m_notes->toPlainText();
    m_modified = false;
}
