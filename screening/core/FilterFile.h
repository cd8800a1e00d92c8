#pragma once
// Filter files (.kwf): a 51-byte name field, then the lines of the table as raw
// 132-byte records to the end of the file. No header, count or checksum.
#include "platform/core/Result.h"
#include "screening/core/FilterCriterion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class FilterFile {
public:
    static constexpr int kNameSize = 51;

    // What the file choosers of the filter commands show.
    static QString DialogTitle() { return QStringLiteral("Custom Filters"); }
    static QString DialogFilter() { return QStringLiteral("Filters (*.kwf);;All Files (*.*)"); }
    static QString DefaultSuffix() { return QStringLiteral("kwf"); }

    // The filter name a file gets: its name without folder, every ".kwf" removed
    // (case-sensitive, so GROWTH.KWF keeps its extension).
    static QString NameFromPath(const QString& path);

    // The file image. The first line's connector text becomes "If" in the table too;
    // texts are written with zeros after their NUL.
    static QByteArray ToBytes(const QString& name, CriteriaTable& table);

    // Writes the table to `path` atomically under the name taken from the path.
    static Result Save(const QString& path, CriteriaTable& table);

    struct Loaded {
        bool ok = false;
        QString name;
        QStringList messages;  // to show, in order; a failed load has its reason here
    };

    // Replaces the table's lines with the file's. A file that cannot be read, or whose
    // name field is short, leaves the table as it was. Lines are checked as they come
    // in: a field id outside 0-375 gives an empty line, texts end inside their fields,
    // lines past 200 are dropped with a message, a partial last line is dropped.
    static Loaded Load(const QString& path, CriteriaTable& table);
    static Loaded FromBytes(const QByteArray& bytes, CriteriaTable& table);
};
