/*
 * Turns a table of field specifications into a property page and moves its values between pane,
 * members and controls. Load reads the pane into one double per field, UpdateData(false) shows
 * them, UpdateData(true) takes the typed entries back, and Store writes the values to a pane.
 * Lists and radio buttons update their value at once, while typed text waits for UpdateData(true),
 * which therefore has to succeed before Store.
 */
#include "indicators/ui/CParameterPage.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QVBoxLayout>

#include <map>

using indicators::FieldKind;
using indicators::FieldSpec;

// The page keeps a reference to the specification, not a copy, so the specification must outlive
// the page.
CParameterPage::CParameterPage(const indicators::PageSpec& spec, QWidget* parent)
    : CPropertyPage(spec.caption, parent), m_spec(spec)
{
    // The four vectors run parallel to spec.fields. A field has a control in one of the last
    // three, and the nulls in the others tell UpdateData which kind it is.
    const size_t n = spec.fields.size();
    m_values.assign(n, 0.0);
    m_entries.assign(n, nullptr);
    m_combos.assign(n, nullptr);
    m_radios.assign(n, nullptr);

    auto* layout = new QVBoxLayout(this);
    std::map<QString, QFormLayout*> groups;
    // Gives one form per group name, made when the name first appears, so fields that share a
    // group share a box even when they are not adjacent in the table. An empty name gets a form
    // without a box.
    auto formFor = [&](const QString& group) -> QFormLayout* {
        auto it = groups.find(group);
        if (it != groups.end())
            return it->second;
        QFormLayout* form = nullptr;
        if (group.isEmpty()) {
            form = new QFormLayout;
            layout->addLayout(form);
        } else {
            auto* box = new QGroupBox(group, this);
            form = new QFormLayout(box);
            layout->addWidget(box);
        }
        groups[group] = form;
        return form;
    };
    for (size_t i = 0; i < n; ++i) {
        const FieldSpec& f = spec.fields[i];
        switch (f.kind) {
        case FieldKind::Int:
        case FieldKind::Double: {
            auto* edit = new QLineEdit(this);
            m_entries[i] = edit;
            formFor(f.group)->addRow(f.label, edit);
            // textEdited reports typing but not setText, so showing loaded values does not enable
            // Apply.
            connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
            break;
        }
        case FieldKind::Combo: {
            auto* combo = new QComboBox(this);
            combo->addItems(f.items);
            m_combos[i] = combo;
            formFor(f.group)->addRow(f.label, combo);
            connect(combo, &QComboBox::activated, this, [this, i](int item) {
                // The item's position is translated into the field's stored value; UpdateData goes
                // the other way with ItemIndexOf.
                m_values[i] = indicators::ItemValue(m_spec.fields[i], item);
                SetModified();
            });
            break;
        }
        case FieldKind::Radio: {
            // A radio field gets a box of its own, titled with its group, and does not go through
            // formFor.
            auto* box = new QGroupBox(f.group, this);
            auto* row = new QHBoxLayout(box);
            auto* buttons = new QButtonGroup(box);
            for (int k = 0; k < f.items.size(); ++k) {
                auto* radio = new QRadioButton(f.items[k], box);
                // The button id is the item index, which idClicked reports and UpdateData uses to
                // find the button to check.
                buttons->addButton(radio, k);
                row->addWidget(radio);
            }
            m_radios[i] = buttons;
            layout->addWidget(box);
            connect(buttons, &QButtonGroup::idClicked, this, [this, i](int item) {
                m_values[i] = indicators::ItemValue(m_spec.fields[i], item);
                SetModified();
            });
            break;
        }
        }
    }
    layout->addStretch(1);
}

// The label must match exactly, including any & mnemonic; with duplicates the first field is
// returned.
int CParameterPage::FieldOf(const QString& label) const
{
    for (size_t i = 0; i < m_spec.fields.size(); ++i)
        if (m_spec.fields[i].label == label)
            return int(i);
    return -1;
}

void CParameterPage::Load(const SyncDisplay& pane)
{
    for (size_t i = 0; i < m_spec.fields.size(); ++i) {
        const indicators::FieldSpec& field = m_spec.fields[i];
        // For example, an Int field with minimum 1 that reads 0 opens at 1, while one whose
        // minimum is 0 keeps its 0.
        m_values[i] = indicators::FieldValue(pane, field);
        // A whole number the pane never held (a chart saved before the field was kept) opens
        // at the least value the page takes.
        if (field.kind == indicators::FieldKind::Int && m_values[i] == 0.0 && field.minimum > 0.0)
            m_values[i] = field.minimum;
    }
    // Before the page is created the values just wait in m_values, and OnInitDialog shows them.
    if (IsCreated())
        UpdateData(false);
}

void CParameterPage::Store(SyncDisplay& pane) const
{
    for (size_t i = 0; i < m_spec.fields.size(); ++i)
        indicators::SetFieldValue(pane, m_spec.fields[i], m_values[i]);
}

void CParameterPage::OnInitDialog()
{
    UpdateData(false);
}

bool CParameterPage::UpdateData(bool save)
{
    if (save && !IsCreated())
        return true;  // never shown: the members hold the values
    for (size_t i = 0; i < m_spec.fields.size(); ++i) {
        const FieldSpec& f = m_spec.fields[i];
        if (QLineEdit* edit = m_entries[i]) {
            if (!save) {
                // Every digit of a stored figure, in a form the reader takes back as it, so OK on
                // a page nobody changed changes nothing.
                if (f.kind == FieldKind::Int)
                    edit->setText(QString::number(int(m_values[i])));
                else
                    ShowFigure(edit, m_values[i]);
                continue;
            }
            if (f.kind == FieldKind::Int) {
                int v = 0;
                // The first refused entry ends the pass. Fields before it already have their new
                // values in m_values, but the pane is untouched because Store is a separate step.
                if (!TakeInt(edit, int(f.minimum), int(f.maximum), &v))
                    return false;
                m_values[i] = v;
            } else {
                double v = 0.0;
                if (!TakeDouble(edit, f.minimum, f.maximum, &v))
                    return false;
                m_values[i] = v;
            }
        } else if (!save) {
            const int item = indicators::ItemIndexOf(f, m_values[i]);
            if (QComboBox* combo = m_combos[i])
                combo->setCurrentIndex(item);
            if (QButtonGroup* radios = m_radios[i])
                if (QAbstractButton* b = radios->button(item))
                    b->setChecked(true);
        }
    }
    return true;
}
