#pragma once
// The requests the server was sent, the latest 4 MB of them (request lines, headers and
// bodies), numbered from 1 on, each with how its answer ended once it has; read by tests, and
// their request lines printed by the server program.
#include "tools/server/PublisherServer.h"
#include "tools/server/RequestReader.h"

#include <deque>
#include <mutex>
#include <vector>

namespace pryxserver {

class RequestLog {
public:
    static constexpr size_t kBytes = 4 * 1024 * 1024;

    // Logs `request` under `path` (a proxy request under the path it names), taken when the
    // server had signed `signedBytes`; its number.
    quint64 Add(const HttpRequest& request, const std::string& path, qint64 signedBytes);
    // All of the answer to the request numbered `number` is with the kernel, the server having
    // signed `signedBytes` by then; kept while the log still keeps the request.
    void HandedOver(quint64 number, qint64 signedBytes);
    // The answer to the request numbered `number` ended so, when the log still keeps it.
    void Ended(quint64 number, AnswerEnd end, qint64 sentBytes);
    std::vector<LoggedRequest> All() const;
    std::vector<LoggedRequest> After(quint64 number) const;
    std::vector<LoggedRequest> To(const QString& path) const;
    void Clear();

private:
    LoggedRequest* Find(quint64 number);

    mutable std::mutex m_mutex;
    std::deque<LoggedRequest> m_log;   // oldest first
    size_t m_bytes = 0;
    quint64 m_logged = 0;
};

} // namespace pryxserver
