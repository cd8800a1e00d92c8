#pragma once
// The bytes to and from one client, plain or through TLS: the socket (non-blocking), the TLS
// session when there is one, and what TLS waits for before it can go on. It knows nothing of
// HTTP; the connection says what to read and write.
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

typedef struct ssl_st SSL;

namespace pryxserver {

class ClientStream {
public:
    enum class Io { Done, Blocked, Failed };
    enum class Drained { Empty, More, Closed };

    // What a client is read (or drained) of in one turn of the loop at most, before the others'
    // turn: in bytes, and in reads, so that one that sends a byte at a time takes no longer.
    static constexpr size_t kTurnBytes = 64 * 1024;
    static constexpr int kTurnReads = 16;

    // Takes the socket and the TLS session (null for plain).
    ClientStream(int sock, SSL* ssl);
    // Closes the socket, with a reset when Reset was called: the kernel drops what it holds.
    ~ClientStream();
    ClientStream(const ClientStream&) = delete;
    ClientStream& operator=(const ClientStream&) = delete;

    int Socket() const { return m_sock; }
    bool Tls() const { return m_ssl != nullptr; }
    // The socket events TLS waits for (epoll's), 0 for none.
    uint32_t Wants() const { return m_wants; }
    void ClearWants() { m_wants = 0; }

    // Goes on with the TLS handshake: Done once it is, Blocked while it waits for the client.
    Io Handshake();
    // > 0 bytes read, 0 the end, -1 failed, -2 nothing now.
    long Receive(char* to, size_t size);
    Io Write(const char* data, size_t size, size_t& written);
    // Reads and drops what the client sends (TLS records too, unread), a turn's worth at most:
    // Empty once the socket holds nothing more, More when it may, Closed once the client has
    // closed its side (or failed).
    Drained Drain();
    // TLS says its end (false while it waits to write), then the socket its end of sending.
    bool ShutdownTls();
    void ShutdownWrite();
    void Reset() { m_reset = true; }

    // What came from the client so far (TLS records included).
    quint64 BytesIn() const;
    // The server has sent bytes of its TLS handshake.
    bool HandshakeAnswered() const;
    // What the kernel holds to send.
    int Queued() const;

private:
    const int m_sock;
    SSL* const m_ssl;
    uint32_t m_wants = 0;
    quint64 m_plainIn = 0;
    bool m_reset = false;
};

} // namespace pryxserver
