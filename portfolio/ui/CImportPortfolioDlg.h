#pragma once
// The import chooser: which program's portfolio to import, then the file, asked for with a
// file dialog. Its end code names the importer (kCodeInvestor, kCodeSurvey, kCodeQuicken).
#include <QDialog>
#include <QString>

class QButtonGroup;

class CImportPortfolioDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCodeInvestor = 145;  // the other investment program's .inv file
    static constexpr int kCodeSurvey = 146;    // the earlier version's port2.kws
    static constexpr int kCodeQuicken = 164;   // a Quicken .QIF export

    // `dataFolder` is where the earlier version's file is looked for first.
    explicit CImportPortfolioDlg(const QString& dataFolder, QWidget* parent = nullptr);

    int Choice() const;
    void SetChoice(int choice);
    int EndCode() const { return m_endCode; }
    const QString& Path() const { return m_path; }

    // Asks for the file of the choice; an empty path says so. Ends with the end code.
    void accept() override;

private:
    QButtonGroup* m_group = nullptr;
    QString m_dataFolder;
    int m_endCode = 1;
    QString m_path;
};
