#pragma once
// A web server on the loopback whose pages may come in two parts, as a large page's do on a
// slow line: the first part at once, the rest only once the test lets it go. A page it does
// not have is not found.
#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <map>
#include <vector>

namespace heldpages {

class Server {
public:
    Server()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
        });
    }
    ~Server() { Release(); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool Listening() const { return m_server.isListening(); }
    // Serves `html` at `path` ("/letter.html"): whole, or when `held` only its bytes up to
    // `held`, the rest once released.
    void Add(const QString& path, const QByteArray& html, qsizetype held = -1) { m_pages[path] = {html, held, {}}; }
    // Sends `path` on to `to`, as a page that has moved.
    void Move(const QString& path, const QString& to) { m_pages[path] = {{}, -1, to}; }
    QUrl Url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path)); }
    // Whether the first part of an answer has gone out and its rest is held.
    bool Holds() const
    {
        for (const Held& h : m_held)
            if (h.socket && h.socket->bytesToWrite() == 0)
                return true;
        return false;
    }
    // Sends the rest of every answer held, and ends them; later answers come whole.
    void Release()
    {
        m_holding = false;
        for (const Held& h : m_held)
            if (h.socket) {
                h.socket->write(h.rest);
                h.socket->disconnectFromHost();
            }
        m_held.clear();
    }

private:
    struct Page {
        QByteArray html;
        qsizetype held;
        QString movedTo;
    };
    struct Held {
        QPointer<QTcpSocket> socket;
        QByteArray rest;
    };

    void Answer(QTcpSocket* socket)
    {
        if (!socket->peek(4096).contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        const QList<QByteArray> request = socket->readAll().split(' ');
        const QString path = request.size() > 1 ? QString::fromUtf8(request[1]) : QString();
        const auto found = m_pages.find(path);
        if (found == m_pages.end()) {
            socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const Page& page = found->second;
        if (!page.movedTo.isEmpty()) {
            socket->write("HTTP/1.0 302 Found\r\nLocation: " + page.movedTo.toUtf8() + "\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n";
        if (page.held < 0 || !m_holding) {
            socket->write(head + page.html);
            socket->disconnectFromHost();
            return;
        }
        socket->write(head + page.html.left(page.held));
        m_held.push_back({socket, page.html.mid(page.held)});
    }

    QTcpServer m_server;
    std::map<QString, Page> m_pages;
    std::vector<Held> m_held;
    bool m_holding = true;
};

} // namespace heldpages
