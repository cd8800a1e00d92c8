/*
 * Looks up company records and texts in data files through an index held in memory. Opening a
 * table reads its whole index once; each later read by id scans that index, opens the data file
 * afresh and reads only the piece wanted. For fixed-size records the place is the id's position
 * times the record size, while a text's entry gives its offset and length. A table must be opened
 * first, since an empty index finds no id.
 */
#include "companydb/core/DataTable.h"

#include <QFile>
#include <cstring>

namespace {

// Serves both index forms, the entry type setting the item size. With 12-byte entries a 34-byte
// file gives (34 - 4) / 12 = 2 entries and its last 6 bytes are dropped. A file under 4 bytes
// still counts as read, with head left as it was and no entries.
template <typename Entry>
bool ReadIndexFile(const QString& path, int32_t* head, std::vector<Entry>* entries)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() >= 4)
        std::memcpy(head, bytes.constData(), 4);
    const qsizetype count = bytes.size() >= 4 ? (bytes.size() - 4) / qsizetype(sizeof(Entry)) : 0;
    const qsizetype kept = std::min<qsizetype>(count, kDataIndexCapacity);
    entries->resize(static_cast<std::size_t>(kept));
    if (kept > 0)
        std::memcpy(entries->data(), bytes.constData() + 4, static_cast<std::size_t>(kept) * sizeof(Entry));
    return true;
}

} // namespace

int IdIndex::Find(int32_t id) const
{
    for (std::size_t n = 0; n < ids.size(); ++n) {
        if (ids[n] == id)
            return static_cast<int>(n);
    }
    return -1;
}

// The pointer leads into entries, so it holds only until that vector changes.
const IndexEntry* TextIndex::Find(int32_t id) const
{
    for (const IndexEntry& e : entries) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

IdIndex ReadIdIndex(const QString& path)
{
    IdIndex index;
    index.opened = ReadIndexFile(path, &index.head, &index.ids);
    return index;
}

TextIndex ReadTextIndex(const QString& path)
{
    TextIndex index;
    index.opened = ReadIndexFile(path, &index.head, &index.entries);
    return index;
}

QByteArray IdIndexBytes(int32_t head, const std::vector<int32_t>& ids)
{
    QByteArray bytes(reinterpret_cast<const char*>(&head), 4);
    bytes.append(reinterpret_cast<const char*>(ids.data()), qsizetype(ids.size() * 4));
    return bytes;
}

QByteArray TextIndexBytes(int32_t head, const std::vector<IndexEntry>& entries)
{
    QByteArray bytes(reinterpret_cast<const char*>(&head), 4);
    bytes.append(reinterpret_cast<const char*>(entries.data()), qsizetype(entries.size() * sizeof(IndexEntry)));
    return bytes;
}

bool DataTable::Open(const QString& dataFolder, const QString& name, int recordSize)
{
    const QString base = dataFolder + QLatin1Char('/') + name;
    return OpenFiles(base + QLatin1String(".kwx"), base + QLatin1String(".kwd"), recordSize);
}

// A failed read still replaces the former index with an empty one, so ids found before are no
// longer found.
bool DataTable::OpenFiles(const QString& indexPath, const QString& dataPath, int recordSize)
{
    m_indexPath = indexPath;
    m_dataPath = dataPath;
    m_recordSize = recordSize;
    m_index = ReadIdIndex(indexPath);
    return m_index.opened;
}

bool DataTable::DataExists() const
{
    return QFile::exists(m_dataPath);
}

bool DataTable::ReadRecord(int32_t id, void* out) const
{
    const int n = m_index.Find(id);
    return n >= 0 && ReadRecordAt(n, out);
}

bool DataTable::ReadRecordAt(int n, void* out) const
{
    if (n < 0 || m_recordSize <= 0)
        return false;
    // The offset is widened to 64 bits before multiplying, so a large position cannot overflow
    // int: position 3 of 100-byte records starts at byte 300.
    QFile file(m_dataPath);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(qint64(n) * m_recordSize))
        return false;
    return file.read(static_cast<char*>(out), m_recordSize) == m_recordSize;
}

// The size is not checked against the index, so a reader must stop at the shorter of the two.
QByteArray DataTable::ReadAll() const
{
    QFile file(m_dataPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool TextTable::Open(const QString& dataFolder, const QString& name)
{
    const QString base = dataFolder + QLatin1Char('/') + name;
    m_dataPath = base + QLatin1String(".kwd");
    m_index = ReadTextIndex(base + QLatin1String(".kwx"));
    return m_index.opened;
}

bool TextTable::ReadText(int32_t id, QByteArray* text) const
{
    const IndexEntry* entry = m_index.Find(id);
    if (!entry || entry->offset < 0 || entry->length < 0)
        return false;
    QFile file(m_dataPath);
    // An entry that reaches past the end of the file is damaged: nothing is read (nor allocated) for it.
    if (!file.open(QIODevice::ReadOnly) || qint64(entry->offset) + qint64(entry->length) > file.size() || !file.seek(entry->offset))
        return false;
    *text = file.read(entry->length);
    // An entry of length 0 succeeds with an empty text.
    return text->size() == entry->length;
}
