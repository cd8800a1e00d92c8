/*
 * Copies a request into a numbered entry at the back of a deque and drops the oldest ones once
 * their bytes exceed the bound. The number Add returns is the key by which HandedOver and Ended
 * later complete the entry. One mutex guards the deque, its byte count and the counter; readers
 * get copies.
 */
#include "tools/server/RequestLog.h"

#include <algorithm>

namespace pryxserver {

namespace {

// What an entry of the log holds, roughly.
size_t LogSize(const LoggedRequest& r)
{
    // Must give the same sum when an entry is added and when it is dropped; the later updates
    // change only fixed-size fields.
    size_t bytes = sizeof r + size_t(r.requestLine.size() + r.body.size()) + size_t(r.method.size() + r.path.size() + r.query.size()) * 2;
    for (const auto& h : r.headers)
        bytes += sizeof h + size_t(h.first.size() + h.second.size());
    return bytes;
}

} // namespace

quint64 RequestLog::Add(const HttpRequest& request, const std::string& path, qint64 signedBytes)
{
    LoggedRequest entry;
    entry.signedWhenTaken = signedBytes;
    entry.method = QString::fromStdString(request.method);
    entry.path = QString::fromStdString(path);
    entry.requestLine = QByteArray::fromStdString(request.line);
    if (request.target.find('?') != std::string::npos)
        entry.query = QString::fromStdString(request.query);
    for (const auto& [name, value] : request.headers)
        entry.headers.emplace_back(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    entry.body = QByteArray::fromStdString(request.body);
    std::lock_guard lock(m_mutex);
    entry.number = ++m_logged;
    m_bytes += LogSize(entry);
    m_log.push_back(std::move(entry));
    // The newest entry stays even when it alone exceeds kBytes.
    while (m_bytes > kBytes && m_log.size() > 1) {
        m_bytes -= LogSize(m_log.front());
        m_log.pop_front();
    }
    return m_logged;
}

LoggedRequest* RequestLog::Find(quint64 number)
{
    // Numbers rise from front to back, also after dropping and clearing, so a binary search finds
    // the entry. Callers hold the mutex, and the pointer is good only while they do.
    const auto it = std::lower_bound(m_log.begin(), m_log.end(), number, [](const LoggedRequest& r, quint64 n) { return r.number < n; });
    return it == m_log.end() || it->number != number ? nullptr : &*it;
}

void RequestLog::HandedOver(quint64 number, qint64 signedBytes)
{
    std::lock_guard lock(m_mutex);
    if (LoggedRequest* r = Find(number))
        r->signedWhenHandedOver = signedBytes;
}

void RequestLog::Ended(quint64 number, AnswerEnd end, qint64 sentBytes)
{
    std::lock_guard lock(m_mutex);
    if (LoggedRequest* r = Find(number)) {
        r->end = end;
        r->sentBytes = sentBytes;
    }
}

std::vector<LoggedRequest> RequestLog::All() const
{
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

std::vector<LoggedRequest> RequestLog::After(quint64 number) const
{
    std::lock_guard lock(m_mutex);
    auto from = std::find_if(m_log.begin(), m_log.end(), [number](const LoggedRequest& r) { return r.number > number; });
    return {from, m_log.end()};
}

std::vector<LoggedRequest> RequestLog::To(const QString& path) const
{
    std::vector<LoggedRequest> out;
    std::lock_guard lock(m_mutex);
    for (const auto& r : m_log)
        if (r.path == path)
            out.push_back(r);
    return out;
}

void RequestLog::Clear()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    // m_logged runs on, so that a late Ended for a cleared request meets no newer one under its
    // number.
    m_bytes = 0;
}

} // namespace pryxserver
