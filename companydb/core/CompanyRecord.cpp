/*
 * Handles the storage, text access, date test and copying of company records. Records may come
 * singly from operator new or together from AllocateRecordBlock, and operator delete tells the two
 * apart by looking up the address in a shared, locked list of blocks. Copying follows tables of
 * field ranges, turned at compile time into a plan with one entry per byte.
 */
#include "companydb/core/CompanyRecord.h"

#include "platform/core/Text1252.h"

#include <QDateTime>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

// One allocation shared by many records. The range is half-open, and live counts the records not
// yet deleted.
struct RecordBlock {
    const char* begin;
    const char* end;
    std::size_t live;
};

// The blocks with records still alive. Few at a time: one per loaded table.
struct RecordBlocks {
    std::mutex lock;
    std::vector<RecordBlock> blocks;
    // Equals the number of blocks in the list. It lets operator delete skip the lock when there
    // are none; a block stays counted while any of its records lives.
    std::atomic<int> count{0};
};

RecordBlocks& Blocks()
{
    static RecordBlocks* blocks = new RecordBlocks; // outlives every static table
    return *blocks;
}

} // namespace

void* CompanyRecord::operator new(std::size_t size) { return ::operator new(size); }

void CompanyRecord::operator delete(void* p) noexcept
{
    if (!p)
        return;
    RecordBlocks& all = Blocks();
    if (all.count.load(std::memory_order_acquire) > 0) {
        const char* at = static_cast<const char*>(p);
        std::lock_guard<std::mutex> guard(all.lock);
        for (std::size_t i = 0; i < all.blocks.size(); ++i) {
            RecordBlock& block = all.blocks[i];
            // An address equal to end lies outside the block and may belong to another allocation.
            if (at < block.begin || at >= block.end)
                continue;
            // Only the last record's delete frees memory, and it frees from begin, not from p.
            // Earlier deletes just count down.
            if (--block.live == 0) {
                ::operator delete(const_cast<char*>(block.begin));
                all.blocks.erase(all.blocks.begin() + std::ptrdiff_t(i));
                all.count.fetch_sub(1, std::memory_order_release);
            }
            return;
        }
    }
    ::operator delete(p);
}

// live starts at count, so every place must be deleted, used or not, before the memory goes. Three
// records take 3576 bytes, released by the third delete.
CompanyRecord* AllocateRecordBlock(std::size_t count)
{
    if (count == 0)
        return nullptr;
    char* base = static_cast<char*>(::operator new(count * sizeof(CompanyRecord)));
    RecordBlocks& all = Blocks();
    std::lock_guard<std::mutex> guard(all.lock);
    all.blocks.push_back(RecordBlock{base, base + count * sizeof(CompanyRecord), count});
    all.count.fetch_add(1, std::memory_order_release);
    return reinterpret_cast<CompanyRecord*>(base);
}

QString CompanyRecord::TextOf(const char* field, std::size_t size)
{
    return text1252::FromField(field, size);
}

void CompanyRecord::SetTextOf(char* field, std::size_t size, const QString& text)
{
    text1252::ToField(text, field, size);
}

bool IsNoDate(int32_t time)
{
    if (time == 0)
        return true;
    // Only times near 1970 can fall in the local years 1969-1970 (zones differ by at most a day).
    constexpr int32_t kDay = 86400;
    if (time < -366 * kDay - kDay || time > 2 * 365 * kDay + kDay)
        return false;
    // The year is taken in local time: 31536000 is 1 January 1971 in UTC, but still 1970, and so
    // no date, west of Greenwich.
    const int year = QDateTime::fromSecsSinceEpoch(time).date().year();
    return year == 1969 || year == 1970;
}

namespace {

struct ByteRange {
    std::size_t offset;
    std::size_t size;
};

// Takes offset and size from the struct itself, so the tables follow the record layout.
#define FIELD_RANGE(member) ByteRange{offsetof(CompanyRecord, member), sizeof(CompanyRecord::member)}

// Text fields: copied up to and including the NUL.
constexpr ByteRange kTextFields[] = {
    FIELD_RANGE(name),           FIELD_RANGE(ticker),        FIELD_RANGE(industry),
    FIELD_RANGE(financialStrength), FIELD_RANGE(optionsListing), FIELD_RANGE(currencyCodeFinancials),
    FIELD_RANGE(currencyCodePrice), FIELD_RANGE(domicileCode), FIELD_RANGE(exchangeCode),
    FIELD_RANGE(sicCode),        FIELD_RANGE(industryName),
};

// Bytes the destination keeps: the fillers and its own intraday reference prices.
constexpr ByteRange kKeptFields[] = {
    FIELD_RANGE(filler54),   FIELD_RANGE(filler258),  FIELD_RANGE(filler266),  FIELD_RANGE(filler306),
    FIELD_RANGE(filler314),  FIELD_RANGE(filler510),  FIELD_RANGE(filler638),  FIELD_RANGE(filler702),
    FIELD_RANGE(filler730),  FIELD_RANGE(filler750),  FIELD_RANGE(filler1117), FIELD_RANGE(filler1126),
    FIELD_RANGE(intradayHighRef), FIELD_RANGE(intradayLowRef),
};

#undef FIELD_RANGE

// Bytes named in neither table stay 0 and are copied by value. A new text or kept field therefore
// has to be added to its table.
struct CopyPlan {
    // For every byte: 0 copy by value, 1 keep, 2 part of a text field.
    uint8_t kind[kCompanyRecordSize] = {};
    constexpr CopyPlan()
    {
        for (const ByteRange& r : kTextFields)
            for (std::size_t i = 0; i < r.size; ++i)
                kind[r.offset + i] = 2;
        for (const ByteRange& r : kKeptFields)
            for (std::size_t i = 0; i < r.size; ++i)
                kind[r.offset + i] = 1;
    }
};

constexpr CopyPlan kPlan;

} // namespace

void CopyCompanyRecord(CompanyRecord* destination, const CompanyRecord* source)
{
    auto* dst = reinterpret_cast<unsigned char*>(destination);
    const auto* src = reinterpret_cast<const unsigned char*>(source);
    for (std::size_t i = 0; i < kCompanyRecordSize; ++i) {
        // Skips both other kinds: text is handled below, and kept bytes are never written.
        if (kPlan.kind[i] == 0)
            dst[i] = src[i];
    }
    for (const ByteRange& r : kTextFields) {
        // A 9-byte ticker holding "ABC" copies 4 bytes, and the destination's other 5 stay as they
        // were.
        const std::size_t len = strnlen(reinterpret_cast<const char*>(src + r.offset), r.size);
        // The characters and the NUL; a field without a NUL is copied whole.
        std::memcpy(dst + r.offset, src + r.offset, len < r.size ? len + 1 : r.size);
    }
}
