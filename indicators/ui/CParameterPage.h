#pragma once
// The first page of an indicator sheet that has parameters of its own, built from the
// page's table (indicators/core/IndicatorPages): entries with their ranges, lists and
// radio buttons. The page holds one value per field; the sheet loads them from the pane
// and stores them back. The named pages are the tables' pages.
#include "indicators/core/IndicatorPages.h"
#include "platform/ui/CPropertySheet.h"

#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;

class CParameterPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CParameterPage(const indicators::PageSpec& spec, QWidget* parent = nullptr);

    void OnInitDialog() override;
    bool UpdateData(bool save) override;

    void Load(const SyncDisplay& pane);
    void Store(SyncDisplay& pane) const;

    const indicators::PageSpec& Spec() const { return m_spec; }
    double Value(int field) const { return m_values[size_t(field)]; }
    void SetValue(int field, double value) { m_values[size_t(field)] = value; }
    // The controls of a field (null where the field has none of that kind).
    QLineEdit* Entry(int field) const { return m_entries[size_t(field)]; }
    QComboBox* Combo(int field) const { return m_combos[size_t(field)]; }
    QButtonGroup* Radios(int field) const { return m_radios[size_t(field)]; }
    // The field whose label is `label` (-1 when none).
    int FieldOf(const QString& label) const;

private:
    const indicators::PageSpec& m_spec;
    std::vector<double> m_values;
    std::vector<QLineEdit*> m_entries;
    std::vector<QComboBox*> m_combos;
    std::vector<QButtonGroup*> m_radios;
};
