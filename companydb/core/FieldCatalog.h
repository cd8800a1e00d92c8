#pragma once
// The field catalog: the 289 columns the company list can show, one per field of
// CompanyRecord, with the field's place in the record, its group, the id of its
// description text, its default caption and its place in the default column order.
#include "companydb/core/CompanyRecord.h"

#include <QString>
#include <array>
#include <cstdint>

// Identifies a field everywhere: grid columns, column views, the sort field,
// exports, statistics. Values outside 0-288 name no field.
using ColumnId = int32_t;
// Group of a field in the column picker (0-22).
using ColumnCategory = int32_t;

constexpr int kColumnCount = 289;
constexpr int kCategoryCount = 23;

enum class FieldType : uint8_t { Text, Int16, Int32, Float, Time, Char };

struct ColumnInfo {
    ColumnId id;
    int offset;          // byte offset of the field in CompanyRecord
    FieldType type;
    int size;            // bytes
    ColumnCategory category;
    int textId;          // string-table id of the description (also the screening menu command)
    int position;        // place in the default order, 1 = first column
    const char* caption; // default header caption
};

struct CategoryInfo {
    ColumnCategory category;
    const char* label;    // label in the column picker
    int command;          // column-set command that shows the group
    const char* menuText; // menu text of that command
};

inline bool IsValidColumn(ColumnId id) { return id >= 0 && id < kColumnCount; }

// The catalog entry of a column; nullptr outside 0-288.
const ColumnInfo* FindColumn(ColumnId id);
const std::array<ColumnInfo, kColumnCount>& ColumnCatalog();
const std::array<CategoryInfo, kCategoryCount>& CategoryTable();

// Default caption ("" outside 0-288).
QString ColumnCaption(ColumnId id);
// Group of a column, -1 outside 0-288.
ColumnCategory CategoryOfColumn(ColumnId id);
// The default column order: entry i is the column shown i-th.
const std::array<ColumnId, kColumnCount>& DefaultColumnOrder();

// The stored value of a numeric, time or flag field as a double: int16 and int32
// exactly, float widened, time as its seconds, a flag byte as its signed character
// code. Scaled fields give the stored integer. Text columns and ids outside 0-288
// give MISSING_DOUBLE.
double ColumnStoredValue(const CompanyRecord& record, ColumnId id);
// True when the column's stored value is the missing value of its type (text:
// empty; time: no date; flag: never).
bool IsColumnMissing(const CompanyRecord& record, ColumnId id);
