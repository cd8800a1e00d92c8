#pragma once
// Company data tables of the data folder: a .kwd data file and its .kwx index.
// The index starts with a 4-byte head (a time stamp where the table carries one)
// and goes on either with int32 company ids (record n of the .kwd belongs to the
// n-th id, records of one fixed size) or with 12-byte IndexEntry items pointing at
// variable-length texts. A company is found by scanning the index for its id.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <type_traits>
#include <vector>

constexpr int kDataIndexCapacity = 9000;

#pragma pack(push, 1)
struct IndexEntry {
    int32_t id;     // company id
    int32_t offset; // byte offset of the text in the .kwd
    int32_t length; // bytes of text (no terminator in the file)
};
#pragma pack(pop)
static_assert(sizeof(IndexEntry) == 12);

// Index of the id-list form.
struct IdIndex {
    bool opened = false;
    int32_t head = 0;
    std::vector<int32_t> ids; // file order, at most 9000

    // Position of the first occurrence of id, -1 when absent.
    int Find(int32_t id) const;
};

// Index of the text form.
struct TextIndex {
    bool opened = false;
    int32_t head = 0;
    std::vector<IndexEntry> entries; // file order, at most 9000

    // First entry of the company, nullptr when absent.
    const IndexEntry* Find(int32_t id) const;
};

// Reads a whole index. A missing file gives opened == false and no ids; a trailing
// partial entry is ignored; entries beyond 9000 are ignored.
IdIndex ReadIdIndex(const QString& path);
TextIndex ReadTextIndex(const QString& path);

// The file images of the two index forms, for the writers of tables.
QByteArray IdIndexBytes(int32_t head, const std::vector<int32_t>& ids);
QByteArray TextIndexBytes(int32_t head, const std::vector<IndexEntry>& entries);

// A fixed-record table: <folder>/<name>.kwx with <folder>/<name>.kwd.
class DataTable {
public:
    DataTable() = default;
    DataTable(const QString& dataFolder, const QString& name, int recordSize) { Open(dataFolder, name, recordSize); }

    // Reads the index and notes the data file. True when the index could be read.
    bool Open(const QString& dataFolder, const QString& name, int recordSize);
    // Opens an index and data file given by their paths.
    bool OpenFiles(const QString& indexPath, const QString& dataPath, int recordSize);

    bool IndexOpened() const { return m_index.opened; }
    bool DataExists() const;
    int32_t Head() const { return m_index.head; }
    const std::vector<int32_t>& Ids() const { return m_index.ids; }
    QString IndexPath() const { return m_indexPath; }
    QString DataPath() const { return m_dataPath; }

    // Reads the record of a company into `out` (one record's bytes). False when the
    // id is not in the index or the data file does not hold the whole record.
    bool ReadRecord(int32_t id, void* out) const;
    // Record at position n of the data file.
    bool ReadRecordAt(int n, void* out) const;

    // Reads every record of the data file at once (for readers that visit all
    // companies); the n-th block belongs to Ids()[n]. Empty when unreadable.
    QByteArray ReadAll() const;

    template <typename Record>
    bool Read(int32_t id, Record& out) const
    {
        static_assert(std::is_trivially_copyable_v<Record>);
        return sizeof(Record) == static_cast<std::size_t>(m_recordSize) && ReadRecord(id, &out);
    }

private:
    IdIndex m_index;
    QString m_indexPath;
    QString m_dataPath;
    int m_recordSize = 0;
};

// A text table: <folder>/<name>.kwx of IndexEntry items over <folder>/<name>.kwd.
class TextTable {
public:
    bool Open(const QString& dataFolder, const QString& name);
    bool IndexOpened() const { return m_index.opened; }
    const TextIndex& Index() const { return m_index; }

    // The company's text as stored (Windows-1252 bytes); false when it has none or
    // the data file does not hold the whole text.
    bool ReadText(int32_t id, QByteArray* text) const;

private:
    TextIndex m_index;
    QString m_dataPath;
};
