#pragma once
// The last price of one ticker for the transaction dialog ("&Get Quote"): one request to
// the quote server on a worker; the price arrives on the user-interface thread. The
// account travels in the Authorization header only.
#include <QObject>
#include <QString>
#include <functional>
#include <utility>

namespace http {
class AsyncRequest;
struct Response;
}

class CGetQuoteMoniker : public QObject {
    Q_OBJECT
public:
    explicit CGetQuoteMoniker(QObject* parent = nullptr);

    // Asks for the ticker's quote (trailing blanks trimmed, upper case). False, and no
    // request, when the ticker is empty, "<CASH>" or "<NONE>", or a request is running.
    bool RequestQuote(const QString& ticker);
    bool Busy() const;

    // Where the request goes (the quote server's base address) and with which account.
    std::function<QString()> serverBase;
    std::function<std::pair<QString, QString>()> account;

    static constexpr char kFailedText[] = "Failed to bind to server";

signals:
    // The ticker's last sale price.
    void PriceReceived(double price);
    // The request failed (no connection, a refusal, a server error) or its answer has no
    // price for the ticker; the text to show.
    void Failed(const QString& message);

private:
    void OnFinished(const http::Response& response);

    http::AsyncRequest* m_async = nullptr;
    QString m_symbol;  // the ticker asked for
};
