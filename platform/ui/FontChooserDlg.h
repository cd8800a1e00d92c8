#pragma once
// The font dialog: a face among the screen fonts and a size in points within the limits
// the caller sets, with a sample. Weight, slant and colour are not offered.
#include <QDialog>

class QComboBox;
class QFontComboBox;
class QLabel;

class FontChooserDlg : public QDialog {
    Q_OBJECT
public:
    FontChooserDlg(const QString& face, int pointSize, int minPoints, int maxPoints, QWidget* parent = nullptr);

    QString Face() const;
    int PointSize() const;
    QComboBox* SizeBox() const { return m_size; }

    // The sizes offered between two limits (the usual steps, whole points).
    static QList<int> SizesBetween(int minPoints, int maxPoints);

private:
    void ShowSample();

    QFontComboBox* m_face = nullptr;
    QComboBox* m_size = nullptr;
    QLabel* m_sample = nullptr;
};
