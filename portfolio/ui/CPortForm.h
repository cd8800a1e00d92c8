#pragma once
// The portfolio window's client: the ticker strip above the grid and the portfolio status
// bar below it. Commands go to the grid's view, which owns the portfolio's state.
#include "platform/core/CommandTarget.h"

#include <QWidget>

class CMyDialogBar;
class CMyTicker;
class CPortDoc;
class CPortView;

class CPortForm : public QWidget, public CommandTarget {
    Q_OBJECT
public:
    explicit CPortForm(CPortDoc& document, QWidget* parent = nullptr);

    CPortView* View() const { return m_view; }
    CMyTicker* Ticker() const { return m_ticker; }
    CMyDialogBar* StatusBar() const { return m_statusBar; }
    // Reads ShowTicker and ShowStatusBar of the Portfolio section again.
    void ApplyBarOptions();

    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(CmdUI& ui) override;

private:
    CPortView* m_view = nullptr;
    CMyTicker* m_ticker = nullptr;
    CMyDialogBar* m_statusBar = nullptr;
};
