/*
 * Turns a column view file into a list of columns and back, as raw fixed-size records; a reading
 * takes the whole file or nothing.
 */
#include "portfolio/core/PortfolioColumnView.h"

#include "platform/core/SafeSave.h"
#include "platform/core/Text1252.h"

#include <QFile>
#include <cstring>
#include <set>

namespace portfolio {

namespace {
constexpr int kColumnIds = 47;
}

bool ReadColumnView(const QString& path, std::vector<ColumnViewEntry>& out)
{
    out.clear();
    QFile f(path);
    // No id may come twice, so 47 records of 89 bytes, 4183 in all, are the largest valid file; a
    // larger one is refused unread.
    if (!f.open(QIODevice::ReadOnly) || f.size() > qint64(sizeof(PortfolioColumnRecord)) * kColumnIds)
        return false;
    const QByteArray bytes = f.readAll();
    // Zero bytes would pass the remainder test, so an empty file is refused separately.
    if (bytes.isEmpty() || bytes.size() % int(sizeof(PortfolioColumnRecord)) != 0)
        return false;
    std::set<int> seen;
    // Filled aside, so that a bad record halfway leaves `out` empty.
    std::vector<ColumnViewEntry> columns;
    for (int at = 0; at < bytes.size(); at += int(sizeof(PortfolioColumnRecord))) {
        PortfolioColumnRecord r;
        std::memcpy(&r, bytes.constData() + at, sizeof r);
        if (r.id < 0 || r.id >= kColumnIds || !seen.insert(r.id).second)
            return false;
        // The caption is read as it is written: at most one byte less than its field.
        columns.push_back(ColumnViewEntry{r.id, r.width, text1252::FromField(r.caption, sizeof r.caption - 1)});
    }
    out = std::move(columns);
    return true;
}

// The columns are not checked here: ReadColumnView refuses the file of an empty list or a repeated
// id.
Result WriteColumnView(const QString& path, const std::vector<ColumnViewEntry>& columns)
{
    QByteArray bytes;
    for (const ColumnViewEntry& c : columns) {
        PortfolioColumnRecord r{};
        r.id = c.id;
        r.width = c.width;
        text1252::ToField(c.caption, r.caption, sizeof r.caption);
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return safesave::WriteFile(path, bytes);
}

} // namespace portfolio
