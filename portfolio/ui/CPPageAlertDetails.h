#pragma once
// "Alert Details": which price, volume, news and research events raise an alert for a
// holding and how long the same alert waits. The limits are shown, not edited, here.
#include "portfolio/core/PortfolioRecords.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;

class CPPageAlertDetails : public QWidget {
    Q_OBJECT
public:
    explicit CPPageAlertDetails(QWidget* parent = nullptr);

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

private:
    std::array<QCheckBox*, 6> m_switches{};
    QLineEdit *m_high, *m_low, *m_dollars, *m_percent, *m_volume;
    QComboBox* m_frequency;
    bool m_modified = false;
};
