#include "platform/ui/StatusProgress.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

namespace {
StatusProgress::Observer& InstalledProgress()
{
    static StatusProgress::Observer observer;
    return observer;
}
} // namespace

StatusProgress::StatusProgress(QStatusBar* bar, QString text) : m_bar(bar), m_text(std::move(text)) {}

StatusProgress::~StatusProgress()
{
    Remove();
}

StatusProgress::Observer StatusProgress::SetObserver(Observer observer)
{
    Observer previous = std::move(InstalledProgress());
    InstalledProgress() = std::move(observer);
    return previous;
}

void StatusProgress::Set(int position, int range)
{
    if (!m_bar)
        return;
    range = std::max(1, range);
    if (!m_progress || m_progress->maximum() != range) {
        Remove();
        m_label = new QLabel(m_text, m_bar);
        m_progress = new QProgressBar(m_bar);
        m_progress->setRange(0, range);
        m_progress->setTextVisible(false);
        m_progress->setFixedWidth(200);
        m_bar->insertWidget(0, m_label);
        m_bar->insertWidget(1, m_progress, 1);
        m_label->show();
        m_progress->show();
    }
    m_progress->setValue(std::clamp(position, 0, range));
    m_bar->repaint();
    if (InstalledProgress())
        InstalledProgress()(m_text, m_progress->value(), range);
}

void StatusProgress::Remove()
{
    if (!m_progress)
        return;
    if (m_bar) {
        // Deleted, not taken out with removeWidget first: in this Qt that hides the widget
        // after the removed one as well, which is the bar's own message ("N Records"), and
        // leaves it hidden. The bar drops a deleted child from its panes by itself.
        delete m_progress;
        delete m_label;
    }
    m_progress = nullptr;
    m_label = nullptr;
    if (InstalledProgress())
        InstalledProgress()(m_text, -1, 0);
}
