#pragma once
// Archive Dataset and Load Dataset of the company list: the folder dialog and the two
// commands. The file work is dataset:: in the core; the commands reload the lists.
#include <QDialog>
#include <QString>

#include <functional>

class CQLView;
class QLineEdit;

class CArchiveData : public QDialog {
    Q_OBJECT
public:
    explicit CArchiveData(QWidget* parent = nullptr);

    int loadMode = 0;  // 0 archive, 1 load (caption "Load Archive")
    QString folder;    // the folder text, set before and read after the dialog

    // Shows the dialog with `folder`; true on OK.
    bool Run();

    QLineEdit* folderEdit = nullptr;
};

namespace datasetcommands {

// Both commands leave the window open-able and closable again whatever happens.
void OnArchiveDataset(CQLView& view);
void OnLoadDataset(CQLView& view);

// Reloads static.kwd into every open company list (each under its table lock): `view` takes
// the current screen, every other list shows again what it showed (its screen, or its
// ticker list's companies); `latestPrices`: the intraday prices are applied to `view` before
// its screen, its user-defined fields computed either way. Then the program reads the new data's dates, and every list relabels its
// headers and status panes with them. Returns the record count of `view`. Once `stopped`
// says so no further list is reloaded; the dates are read all the same.
int ReloadLists(CQLView& view, bool latestPrices = false, const std::function<bool()>& stopped = {});

} // namespace datasetcommands
