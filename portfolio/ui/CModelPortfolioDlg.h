#pragma once
// "Create Model Account": one of the model portfolios of the data folder, or a ticker list
// of the user's bought with a weighting.
#include <QDialog>
#include <QString>

class QButtonGroup;
class QComboBox;
class QLineEdit;

class CModelPortfolioDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kUserList = 3;

    CModelPortfolioDlg(const QString& dataFolder, const QString& listFolder, QWidget* parent = nullptr);

    int Selection() const { return m_selection; }
    const QString& Path() const { return m_path; }
    int Setup() const;
    double Amount() const;
    void accept() override;

    QComboBox* List() const { return m_list; }
    QButtonGroup* SetupGroup() const { return m_setup; }
    QLineEdit* AmountEdit() const { return m_amount; }

    // Choosing "User List" asks for the ticker list file.
    void OnSelectionChange(int index);

private:
    void EnableSetup(bool on);

    QString m_dataFolder;
    QString m_listFolder;
    QComboBox* m_list = nullptr;
    QButtonGroup* m_setup = nullptr;
    QLineEdit* m_amount = nullptr;
    int m_selection = 0;
    QString m_path;
};
