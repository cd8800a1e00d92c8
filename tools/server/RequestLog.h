#pragma once
// The requests the server was sent, the latest 4 MB of them (request lines, headers and
// bodies), numbered from 1 on; read by tests and printed by the server program.
#include "tools/server/PublisherServer.h"
#include "tools/server/RequestReader.h"

#include <deque>
#include <mutex>
#include <vector>

namespace pryxserver {

class RequestLog {
public:
    static constexpr size_t kBytes = 4 * 1024 * 1024;

    // Logs `request` under `path` (a proxy request under the path it names).
    void Add(const HttpRequest& request, const std::string& path);
    std::vector<LoggedRequest> All() const;
    std::vector<LoggedRequest> After(quint64 number) const;
    std::vector<LoggedRequest> To(const QString& path) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::deque<LoggedRequest> m_log;   // oldest first
    size_t m_bytes = 0;
    quint64 m_logged = 0;
};

} // namespace pryxserver
