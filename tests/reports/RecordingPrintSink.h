#pragma once
// A print sink that keeps the file name and the bytes of every page, in order.
#include "reports/ui/ReportPrintSink.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <vector>

class RecordingPrintSink : public ReportPrintSink {
public:
    struct Page {
        QString fileName;
        QByteArray bytes;
    };
    void PrintPage(const QString& path) override
    {
        QFile file(path);
        const bool ok = file.open(QIODevice::ReadOnly);
        pages.push_back(Page{QFileInfo(path).fileName(), ok ? file.readAll() : QByteArray()});
        QTimer::singleShot(0, this, [this, ok] { emit PagePrinted(ok); });
    }
    QStringList FileNames() const
    {
        QStringList names;
        for (const Page& p : pages)
            names << p.fileName;
        return names;
    }
    std::vector<Page> pages;
};
