// The kernel's own struct tcp_info (the C library's stops short of the bytes acknowledged). It
// clashes with the C library's <netinet/tcp.h>, so this file is compiled on its own.
#include "tools/server/StallJudge.h"

#include <cstddef>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace pryxserver {

quint64 AcknowledgedBytes(int sock)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(sock, IPPROTO_TCP, TCP_INFO, &info, &length) != 0
        || length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)
        return 0;
    return quint64(info.tcpi_bytes_acked);
}

} // namespace pryxserver
