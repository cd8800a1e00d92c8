#pragma once
// Stand-in document and view of window kinds whose own windows are not built yet: the
// window opens with the title its kind would have and says what it would show.
#include "platform/core/CDocument.h"

#include <QWidget>

class CPlaceholderDoc : public CDocument {
public:
    explicit CPlaceholderDoc(int docType) : m_docType(docType) {}
    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;

    int DocType() const { return m_docType; }
    const QString& Address() const { return m_strAddress; }

private:
    int m_docType;
    QString m_strAddress; // the address or file the window would show
};

class CPlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit CPlaceholderView(CPlaceholderDoc& document, QWidget* parent = nullptr);
};
