#pragma once
// The local publisher server program as the server benchmarks run it: started on a free
// port of 127.0.0.1, its memory read from /proc, stopped at the end.
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

// The process may open up to 65,536 files, as far as its hard limit allows: the benchmark and
// the server it starts (which inherits the limit) hold a descriptor a connection each.
inline void AllowManyFiles()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

class ServerProgram {
public:
    // Starts `program` with `args` (and "--port 0"); false when it did not say where it listens.
    bool Start(const QString& program, QStringList args)
    {
        args << QStringLiteral("--port") << QStringLiteral("0");
        m_process.start(program, args);
        while (m_port == 0 && m_process.waitForReadyRead(10000)) {
            m_out += m_process.readAllStandardOutput();
            // "Listening on http://127.0.0.1:PORT" (or https)
            const qsizetype at = m_out.indexOf("Listening on ");
            const qsizetype end = at >= 0 ? m_out.indexOf('\n', at) : -1;
            if (end > 0)
                m_port = m_out.mid(at, end - at).split(':').last().trimmed().toInt();
        }
        if (m_port == 0)
            std::fprintf(stderr, "The server %s did not start\n", qPrintable(program));
        return m_port > 0;
    }

    ~ServerProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    int Port() const { return m_port; }
    qint64 Pid() const { return m_process.processId(); }

    // The number at the end of the first line of the server's output that starts with
    // `prefix` ("Receiving mail on 127.0.0.1 port "), waiting for it; 0 when none came.
    int NumberAfter(const char* prefix)
    {
        for (;;) {
            const qsizetype at = m_out.indexOf(prefix);
            const qsizetype end = at >= 0 ? m_out.indexOf('\n', at) : -1;
            if (end > 0)
                return m_out.mid(at, end - at).split(' ').last().trimmed().toInt();
            if (!m_process.waitForReadyRead(10000))
                return 0;
            m_out += m_process.readAllStandardOutput();
        }
    }

    // A field of the server's /proc/<pid>/status ("VmRSS:", "VmHWM:"), in kB.
    long StatusKb(const char* field) const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
        return -1;
    }

private:
    QProcess m_process;
    QByteArray m_out;
    int m_port = 0;
};

// What the kernel holds to send on the server's side of its connections, from /proc/net/tcp.
inline qint64 ServerSendQueues(int serverPort)
{
    qint64 bytes = 0;
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5 || !f[1].contains(':') || f[1].split(':').value(1).toInt(nullptr, 16) != serverPort)
            continue;
        bytes += f[4].split(':').value(0).toLongLong(nullptr, 16);
    }
    return bytes;
}
