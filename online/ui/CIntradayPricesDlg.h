#pragma once
// "Intraday Prices": asks whether the company lists should take delayed prices while
// online. Every click on "Don't show this dialog again." writes Intraday\Show = 0.
#include <QDialog>

class QCheckBox;
class Profile;

class CIntradayPricesDlg : public QDialog {
    Q_OBJECT
public:
    explicit CIntradayPricesDlg(Profile& profile, QWidget* parent = nullptr);

    // Shows the dialog; true for "Yes".
    bool Ask();

private:
    QCheckBox* m_dontShow;
};
