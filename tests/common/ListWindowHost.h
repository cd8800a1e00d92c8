#pragma once
// A main frame with the company list template, as the program opens lists: through the
// template into the frame's MDI area (placement, title and first update included).
#include "companydb/ui/CQLChildFrame.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CDocTemplate.h"

#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class CQLView;
class QMdiArea;

class ListWindowHost {
public:
    // `attach` is given each new list view, as the program adds the commands of the
    // subsystems above the list.
    explicit ListWindowHost(std::function<void(CQLView&)> attach = {});
    ~ListWindowHost();

    // A new list (empty path) or the ticker list of a file; null when it did not open.
    CQLChildFrame* Open(const QString& listPath = {});

    // Gives the MDI area about this size (the frame has no menu or tool bars here).
    void Resize(int width, int height);
    void Show();

    CMDIFrameWnd& Frame() { return *m_frame; }
    QMdiArea& Area() const;
    CDocTemplate& Template() { return *m_template; }

private:
    void FitArea();

    QSize m_areaSize;
    std::unique_ptr<CDocTemplate> m_template;
    std::unique_ptr<CMDIFrameWnd> m_frame;
};
