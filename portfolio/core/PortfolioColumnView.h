#pragma once
// Portfolio column views (*.kwp, default.kwp in the data folder): the grid's columns in
// display order, one 89-byte record each (id, width, caption), no header and no count.
#include "platform/core/Result.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace portfolio {

#pragma pack(push, 1)
struct PortfolioColumnRecord {
    int32_t id;
    int32_t width;
    char caption[81];
};
#pragma pack(pop)
static_assert(sizeof(PortfolioColumnRecord) == 89);
static_assert(offsetof(PortfolioColumnRecord, width) == 4);
static_assert(offsetof(PortfolioColumnRecord, caption) == 8);
static_assert(std::is_trivially_copyable_v<PortfolioColumnRecord>);

inline constexpr const char* kDefaultColumnViewFile = "default.kwp";

struct ColumnViewEntry {
    int id = 0;
    int width = 0;
    QString caption;
    bool operator==(const ColumnViewEntry&) const = default;
};

// Reads a view; false (and nothing in `out`) for a file that is missing, not a whole number
// of records, or names an id outside 0..46 or one id twice.
bool ReadColumnView(const QString& path, std::vector<ColumnViewEntry>& out);
Result WriteColumnView(const QString& path, const std::vector<ColumnViewEntry>& columns);

} // namespace portfolio
