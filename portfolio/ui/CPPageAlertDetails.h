#pragma once
// "Alert Details": which price, volume, news and research events raise an alert for a
// holding and how long the same alert waits. The limits are shown, not edited, here.
#include "portfolio/core/PortfolioRecords.h"
#include "portfolio/ui/PortfolioSheets.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

class CPPageAlertDetails : public CPortfolioPage {
    Q_OBJECT
public:
    explicit CPPageAlertDetails(QWidget* parent = nullptr);
    // A page of the Investment Details sheet: it works on the view's current holding,
    // shows it each time it comes to the front and stores into it on OK and Apply.
    CPPageAlertDetails(CPortView& view, QWidget* parent = nullptr);
    // A move or volume that is not a number, or is below 0, is refused with the field
    // in focus; an empty one stands for 0.
    bool CanApply() override;
    void Apply() override;

    // Fills the controls from the holding (missing values leave their texts as they are).
    void Load(const portfolio::PositionRecord& position);
    // Stores the controls into the holding; the limits are left alone.
    void Store(portfolio::PositionRecord& position) const;
    bool Modified() const { return m_modified; }

    QCheckBox* Switch(int slot) const { return m_switches[size_t(slot)]; }
    QLineEdit* HighLimit() const { return m_high; }
    QLineEdit* LowLimit() const { return m_low; }
    QLineEdit* MoveDollars() const { return m_dollars; }
    QLineEdit* MovePercent() const { return m_percent; }
    QLineEdit* Volume() const { return m_volume; }
    QComboBox* Frequency() const { return m_frequency; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    portfolio::PositionRecord* Position() const;

    CPortView* m_view = nullptr;
    std::array<QCheckBox*, 6> m_switches{};
    QLineEdit *m_high, *m_low, *m_dollars, *m_percent, *m_volume;
    QComboBox* m_frequency;
    bool m_modified = false;
};

// "Comments": a free-text note of the holding (at most 180 characters; a comma is kept
// as a blank). Last page of the Investment Details and Cash Details sheets.
class CPPageComments : public CPortfolioPage {
    Q_OBJECT
public:
    static constexpr int kMaxNotes = int(sizeof(portfolio::PositionRecord::notes)) - 1;
    CPPageComments(CPortView& view, QWidget* parent = nullptr);
    bool CanApply() override;
    void Apply() override;
    QPlainTextEdit* Notes() const { return m_notes; }
    bool Modified() const { return m_modified; }

private:
    CPortView& m_view;
    QPlainTextEdit* m_notes = nullptr;
    QString m_shown;  // the note as last shown or stored
    bool m_modified = false;
};
