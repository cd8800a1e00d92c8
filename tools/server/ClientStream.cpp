/*
 * Moves bytes between one non-blocking socket and its caller, directly or through OpenSSL, and
 * turns the outcome of each call into a few results. When TLS cannot go on, m_wants keeps the
 * epoll event it needs, which may be the opposite of the call's direction: a read may have to
 * write first. The stream owns both the socket and the session, and frees them when destroyed.
 */
#include "tools/server/ClientStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pryxserver {

ClientStream::ClientStream(int sock, SSL* ssl) : m_sock(sock), m_ssl(ssl)
{
    // The client speaks first in a TLS handshake, so there is nothing to do until input comes.
    if (m_ssl)
        m_wants = EPOLLIN;
}

ClientStream::~ClientStream()
{
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_reset) {
        // A linger time of zero makes close send a reset and discard unsent data.
        const linger reset{1, 0};
        ::setsockopt(m_sock, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::close(m_sock);
}

ClientStream::Io ClientStream::Handshake()
{
    // SSL_get_error also looks at the thread's error queue, where an error left by another
    // connection would make this one seem failed.
    ERR_clear_error();
    const int r = SSL_accept(m_ssl);
    if (r == 1) {
        m_wants = 0;
        return Io::Done;
    }
    const int e = SSL_get_error(m_ssl, r);
    if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
        return Io::Failed;
    m_wants = e == SSL_ERROR_WANT_WRITE ? uint32_t(EPOLLOUT) : uint32_t(EPOLLIN);
    return Io::Blocked;
}

long ClientStream::Receive(char* to, size_t size)
{
    if (m_ssl) {
        ERR_clear_error();
        const int n = SSL_read(m_ssl, to, int(std::min<size_t>(size, INT_MAX)));
        if (n > 0) {
            m_wants = 0;
            return n;
        }
        switch (SSL_get_error(m_ssl, n)) {
        case SSL_ERROR_ZERO_RETURN:
            return 0;
        case SSL_ERROR_WANT_READ:
            // The result -2 already means that input is awaited; only a read that must write first
            // leaves a want.
            m_wants = 0;
            return -2;
        case SSL_ERROR_WANT_WRITE:
            m_wants = EPOLLOUT;
            return -2;
        default:
            return -1;
        }
    }
    ssize_t n;
    do
        n = ::recv(m_sock, to, size, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return -2;
    if (n > 0)
        m_plainIn += quint64(n);
    return long(n);
}

ClientStream::Io ClientStream::Write(const char* data, size_t size, size_t& written)
{
    written = 0;
    if (m_ssl) {
        ERR_clear_error();
        const int n = SSL_write(m_ssl, data, int(std::min<size_t>(size, INT_MAX)));
        if (n > 0) {
            m_wants = 0;
            // With partial writes enabled, as ConnectionLoop sets, Done may cover only part of the
            // data: of 100000 bytes, one call may take a single record of 16384. Callers must go
            // by written.
            written = size_t(n);
            return Io::Done;
        }
        switch (SSL_get_error(m_ssl, n)) {
        case SSL_ERROR_WANT_WRITE:
            m_wants = EPOLLOUT;
            return Io::Blocked;
        case SSL_ERROR_WANT_READ:
            m_wants = EPOLLIN;
            return Io::Blocked;
        default:
            return Io::Failed;
        }
    }
    ssize_t n;
    // MSG_NOSIGNAL makes a send to a closed client fail with EPIPE instead of raising SIGPIPE.
    do
        n = ::send(m_sock, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? Io::Blocked : Io::Failed;
    written = size_t(n);
    // A short send means the socket's buffer is full, so Blocked can come with written above 0,
    // and those bytes must not be sent again.
    return written < size ? Io::Blocked : Io::Done;
}

ClientStream::Drained ClientStream::Drain()
{
    char chunk[16384];
    size_t taken = 0;
    // Full chunks reach the byte bound after 4 reads; small ones stop at 16 reads.
    for (int reads = 0; reads < kTurnReads && taken < kTurnBytes; ++reads) {
        // Reads beneath TLS, so the session cannot be read from afterwards, and BytesIn does not
        // count these bytes.
        const ssize_t n = ::recv(m_sock, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) {
            taken += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Drained::Empty : Drained::Closed;
    }
    // Bytes may remain with no new edge-triggered event to announce them, so the caller has to
    // come back by itself.
    return Drained::More;
}

bool ClientStream::ShutdownTls()
{
    if (m_ssl) {
        ERR_clear_error();
        const int r = SSL_shutdown(m_ssl);
        // Only a blocked write is worth another call. Other failures still go on to end the
        // sending side, and the client's own TLS end is not waited for.
        if (r < 0 && SSL_get_error(m_ssl, r) == SSL_ERROR_WANT_WRITE)
            return false;
    }
    ShutdownWrite();
    return true;
}

void ClientStream::ShutdownWrite()
{
    ::shutdown(m_sock, SHUT_WR);
}

quint64 ClientStream::BytesIn() const
{
    if (m_ssl)
        return SSL_get_rbio(m_ssl) ? quint64(BIO_number_read(SSL_get_rbio(m_ssl))) : 0;
    return m_plainIn;
}

bool ClientStream::HandshakeAnswered() const
{
    return m_ssl && SSL_get_wbio(m_ssl) && BIO_number_written(SSL_get_wbio(m_ssl)) > 0;
}

int ClientStream::Queued() const
{
    int n = 0;
    // For TCP this counts bytes sent but not yet acknowledged as well as unsent ones. A failed
    // query reads as 0.
    return ::ioctl(m_sock, SIOCOUTQ, &n) == 0 ? n : 0;
}

} // namespace pryxserver
