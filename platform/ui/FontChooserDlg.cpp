/*
 * Fills a face list and a size list from the caller's font and limits, and restyles the sample
 * whenever either selection changes. The two boxes hold the only state: Face() and PointSize()
 * read their current selections, even after Cancel, so a caller checks the dialog's result first.
 */
#include "platform/ui/FontChooserDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

// Both limits are included: 9 to 13 gives 9, 10, 11, 12. The list is empty when no step lies
// between them, as for 13 to 13.
QList<int> FontChooserDlg::SizesBetween(int minPoints, int maxPoints)
{
    static const int steps[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
    QList<int> out;
    for (int s : steps)
        if (s >= minPoints && s <= maxPoints)
            out << s;
    return out;
}

FontChooserDlg::FontChooserDlg(const QString& face, int pointSize, int minPoints, int maxPoints, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Font"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_face = new QFontComboBox(this);
    m_face->setFontFilters(QFontComboBox::ScalableFonts | QFontComboBox::NonScalableFonts);
    m_face->setEditable(false);
    m_face->setCurrentFont(QFont(face));
    form->addRow(QStringLiteral("&Font:"), m_face);
    m_size = new QComboBox(this);
    const QList<int> sizes = SizesBetween(minPoints, maxPoints);
    // The size is also stored as item data, which is what PointSize() reads back.
    for (int s : sizes)
        m_size->addItem(QString::number(s), s);
    // The nearest size offered to the current one.
    int best = 0;
    // The strict comparison keeps the earlier, smaller size on a tie: 13 between 12 and 14 selects
    // 12.
    for (int i = 0; i < sizes.size(); ++i)
        if (std::abs(sizes[i] - pointSize) < std::abs(sizes[best] - pointSize))
            best = i;
    if (!sizes.isEmpty())
        m_size->setCurrentIndex(best);
    form->addRow(QStringLiteral("&Size:"), m_size);
    layout->addLayout(form);
    auto* sampleBox = new QGroupBox(QStringLiteral("Sample"), this);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    m_sample = new QLabel(QStringLiteral("AaBbYyZz"), sampleBox);
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumHeight(40);
    sampleLayout->addWidget(m_sample);
    layout->addWidget(sampleBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Connected only now, as ShowSample() needs m_sample, which is null while the boxes are being
    // filled.
    connect(m_face, &QFontComboBox::currentFontChanged, this, [this] { ShowSample(); });
    connect(m_size, &QComboBox::currentIndexChanged, this, [this] { ShowSample(); });
    ShowSample();
}

QString FontChooserDlg::Face() const
{
    return m_face->currentFont().family();
}

// 0 when no size is offered, since the empty box has no data.
int FontChooserDlg::PointSize() const
{
    return m_size->currentData().toInt();
}

void FontChooserDlg::ShowSample()
{
    QFont font = m_face->currentFont();
    if (PointSize() > 0)
        font.setPointSize(PointSize());
    m_sample->setFont(font);
}
