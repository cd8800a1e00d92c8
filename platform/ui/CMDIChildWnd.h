#pragma once
// An MDI child window: owns its document and holds its view; takes part in command
// routing after the view and the document.
#include "platform/core/CDocument.h"
#include "platform/core/CommandTarget.h"

#include <QMdiSubWindow>
#include <memory>

class CDocTemplate;

class CMDIChildWnd : public QMdiSubWindow, public CommandTarget {
    Q_OBJECT
public:
    explicit CMDIChildWnd(QWidget* parent = nullptr);
    ~CMDIChildWnd() override;

    // Called by the template once the document and view exist.
    void Attach(CDocTemplate* docTemplate, std::unique_ptr<CDocument> document, QWidget* view);
    // Called after the frame was added to the MDI area and before it is shown.
    virtual void OnInitialUpdate() {}

    CDocument* GetActiveDocument() const { return m_document.get(); }
    QWidget* GetActiveView() const { return m_view; }
    CDocTemplate* GetDocTemplate() const { return m_template; }

    // Re-reads the window title from the document.
    void OnUpdateFrameTitle();

    // The size a window comes back to when it is restored, for an MDI area of `area`:
    // three quarters of it, never smaller than a dialog-sized window the area can hold.
    static QSize DefaultRestoredSize(const QSize& area);
    // Where a window of `size` goes in the area when `others` windows are already open:
    // cascaded, and wholly inside the area.
    static QPoint DefaultRestoredPosition(const QSize& area, const QSize& size, int others);

    // Asked before the window closes (by itself or with the program): false keeps it
    // open. A window whose document can be saved asks whether to save its changes.
    // By default the document decides.
    virtual bool SaveModified() { return !m_document || m_document->CanCloseFrame(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CDocTemplate* m_template = nullptr;
    std::unique_ptr<CDocument> m_document;
    QWidget* m_view = nullptr;
};
