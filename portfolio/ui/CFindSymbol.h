#pragma once
// "Find Symbol": four pages (Stocks, Funds, Indexes, Options) that look a name or a
// ticker up on the quote server and list what matches; OK hands back the symbol of the
// chosen row and the asset class of its page. The look-ups run off the user-interface
// thread; the account travels in the Authorization header only.
#include "online/core/QuoteParser.h"
#include "platform/ui/GridModel.h"
#include "platform/ui/GridView.h"

#include <QDialog>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
namespace http {
class AsyncRequest;
}

// The result list of a page: "Symbol" and "Name", or the five fields of an option chain.
class CSymbolListCtrl : public grid::GridView, public grid::GridModel {
    Q_OBJECT
public:
    CSymbolListCtrl(int fields, QWidget* parent = nullptr);
    std::vector<QStringList>& Rows() { return m_rows; }
    void RowsChanged();
    int GetRowCount() const override { return int(m_rows.size()); }
    int GetColCount() const override { return m_fields; }
    void GetStyleRowCol(int row, int col, grid::GridStyle& style) const override;

private:
    int m_fields;
    std::vector<QStringList> m_rows;
};

class CFindSymbolPage : public QWidget {
    Q_OBJECT
public:
    enum Kind { Stocks, Funds, Indexes, Options };
    CFindSymbolPage(Kind kind, QWidget* parent = nullptr);

    Kind PageKind() const { return m_kind; }
    QLineEdit* TextBox() const { return m_text; }
    QComboBox* Country() const { return m_country; }        // Stocks
    QCheckBox* MoneyMarket() const { return m_moneyMarket; } // Funds
    QPushButton* FindIt() const { return m_findIt; }
    CSymbolListCtrl* Grid() const { return m_grid; }
    // The look-up of the page's current choice.
    quotes::LookupKind LookupKind() const;
    // The asset class the page hands back (Stock, Money Market or Mutual Fund, Index, Option).
    int AssetClass() const;
    // Find It: the message for an empty box, else the request.
    void OnFindIt();
    // What an answer without a record says about the (upper-cased) text looked for.
    QString NoMatchMessage(const QString& text) const;

    // Where the request goes (the quote server's base address) and with which account.
    std::function<QString()> serverBase;
    std::function<std::pair<QString, QString>()> account;

private:
    Kind m_kind;
    QLineEdit* m_text = nullptr;
    QComboBox* m_country = nullptr;
    QCheckBox* m_moneyMarket = nullptr;
    QPushButton* m_findIt = nullptr;
    CSymbolListCtrl* m_grid = nullptr;
    http::AsyncRequest* m_async = nullptr;
    QString m_searched;  // the text of the request under way
};

class CFindSymbol : public QDialog {
    Q_OBJECT
public:
    // The help page of the sheet's Help, the same on every page.
    static constexpr int kHelpContext = 70001;
    explicit CFindSymbol(QWidget* parent = nullptr);
    CFindSymbolPage* Page(CFindSymbolPage::Kind kind) const { return m_pages[kind]; }
    QTabWidget* Tabs() const { return m_tabs; }
    // After OK: the chosen symbol and its asset class (the last opened page with a
    // current row wins); empty when none.
    QString Symbol() const { return m_symbol; }
    int AssetClass() const { return m_assetClass; }

    void accept() override;

private:
    QTabWidget* m_tabs;
    CFindSymbolPage* m_pages[4] = {};
    QString m_symbol;
    int m_assetClass = -1;
};
