#pragma once
// The bounds of the local publisher server in time, bytes and connections. The defaults are
// what the server runs with; tests shorten the times.
#include <QtGlobal>

namespace pryxserver {

struct ServerLimits {
    // The whole request (TLS handshake, request line, headers and body) comes within this
    // time of the connection's being taken in, else it is answered 408 (or closed before the
    // handshake).
    int requestMs = 10000;
    // A client that takes nothing of its answer for this long is cut off. The kernel shows
    // that a client reads only once it has freed a good part of its receive buffer, which
    // a slow reader with a full buffer takes many seconds to do: so a client is given the
    // time a reader at slowReaderBytesPerSecond would take to empty its buffer (the most it
    // acknowledged without a pause), when that is longer (readerStallMs at most). One that
    // holds little is cut off after idleMs, one with a default buffer (128 KiB) after
    // readerStallMs.
    int idleMs = 5000;
    qint64 slowReaderBytesPerSecond = 4096;
    int readerStallMs = 30000;
    // An answer is taken whole within this time and a second more for every
    // answerBytesPerSecond of it, else the client is cut off. The time runs from when the answer
    // can be sent: the server's own work first (a file's first read, its signing) is not counted. Answers made as they are sent
    // (the fault cases' slow ones) go at their own pace and have no such bound.
    int answerMs = 30000;
    qint64 answerBytesPerSecond = 64 * 1024;
    // After a refusal, what the client still sends is read and dropped this long, so that it
    // reads the answer instead of a reset.
    int lingerMs = 1000;
    // The kernel's send buffer of each answer (SO_SNDBUF; the kernel queues up to twice it).
    // A file is read into the server 16 KiB (or this, when smaller) ahead of the kernel.
    int sendBufferBytes = 64 * 1024;
    // What all answers together may hold in the kernel's send queues and the server's read
    // chunks. Answers beyond it get the smallest send buffer (minSendBufferBytes) instead of
    // waiting: they stay prompt, only slower.
    qint64 queuedBytes = 64 * 1024 * 1024;
    int minSendBufferBytes = 4096;
    // What the kernel holds of what a client sends (SO_RCVBUF; the kernel may double it):
    // bytes a client sends after its request wait there, no more of them.
    int receiveBufferBytes = 16 * 1024;
    // Threads that make the answers (0: one a core, 4 at least). Requests waiting for one hold
    // handlerQueueBytes at most together (one beyond it is answered 503 at once), and one that
    // waited handlerWaitMs is answered 503.
    int handlerThreads = 0;
    qint64 handlerQueueBytes = 32 * 1024 * 1024;
    int handlerWaitMs = 10000;
    // What requests still coming may hold in the server together beyond their heads (a request
    // whose body would need more is answered 503 at once).
    qint64 requestBodyBytes = 16 * 1024 * 1024;
    // The bytes the signing threads may have to sign before the signature an answer waits for,
    // its own included: a few seconds of signing. All that answers wait for stays within twice
    // it (see FileSignatures).
    qint64 signingBytes = 1024 * 1024 * 1024;
    // Connections the kernel holds for the server until it takes them in (its listen queue; the
    // system's bound, somaxconn, when lower). The server takes them in as they come, a turn's
    // worth at a time, so that a flood overflows no queue in front of a normal client.
    int listenBacklog = 4096;
    // A connection is taken in once its client's first bytes (or its close) have come, or after
    // this time (the kernel counts it in its SYN-ACK retries, at 1, 3, 7 s...); 0: at once.
    // Connections that send nothing wait in the kernel, at no cost to the server, rather than
    // among its incoming, and a normal client comes in with its hello or request: every client
    // of the server speaks first. The request's time runs from when it is taken in. Three
    // seconds: a person whose hello or request comes a second or two after the connect comes in
    // with it, not silent among a crowd of connections that send nothing, whose places last
    // well under a second when the crowd is a few times maxIncoming; and such a crowd comes
    // in a third as often.
    int deferAcceptSeconds = 3;
    // Connections held at once (less when the process may open fewer files); at the bound a
    // newcomer takes the place of a client that has taken nothing for a second (never of one
    // that has shown it reads its answer), or waits in the kernel's queue.
    int maxConnections = 4096;
    // Connections whose request is still coming (TLS handshake included). For a newcomer the
    // one that has gone longest without sending a byte is dropped, and while there are this
    // many, one that has sent nothing for crowdedRequestMs since it was taken in is dropped at
    // once (one that has begun its request and paused as long, only once all have begun; see
    // AdmissionOrder).
    int maxIncoming = 512;
    int crowdedRequestMs = 1000;
};

} // namespace pryxserver
