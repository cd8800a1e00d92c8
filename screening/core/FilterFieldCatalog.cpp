/*
 * Turns a field id into a place in the fixed company record and reads the bytes there as a number,
 * a text or a date. The table of rows is built once, on first use, and only read afterwards, so
 * the pointers Info hands out stay valid. Each reader looks up the row, takes the bytes at its
 * offset and follows the row's storage rule; ReadText goes through ReadNumber for fields that are
 * not held as text. The offsets are plain numbers, so they must change together with the layout of
 * CompanyRecord.
 */
#include "screening/core/FilterFieldCatalog.h"

#include "platform/core/Missing.h"
#include "screening/core/FilterCriterion.h"

#include <array>
#include <charconv>
#include <cstring>

namespace {

using Catalog = std::array<FilterFieldInfo, kCompanyFieldCount>;

// Collects the rows while the catalog is built. A row that Set never touches keeps storage None,
// kind -1 and no menu item, which is how 271-279 come to read nothing.
struct Builder {
    Catalog rows{};

    // Fields first..last at offsets starting from `offset`, `stride` bytes apart.
    void Range(int first, int last, FieldStorage storage, int offset, int stride, float scale = 1.0f, int kind = KindNumber)
    {
        // The stride doubles as the field width, so a range must be tightly packed and of one
        // type. Range(3, 4, kI16, 50, 2) puts field 3 at byte 50 and field 4 at byte 52.
        for (int n = first; n <= last; ++n)
            Set(n, storage, offset + (n - first) * stride, stride, scale, kind);
    }
    void Set(int n, FieldStorage storage, int offset, int width, float scale = 1.0f, int kind = KindNumber)
    {
        FilterFieldInfo& row = rows[std::size_t(n)];
        row.fieldId = n;
        row.storage = storage;
        row.offset = offset;
        row.width = width;
        row.scale = scale;
        row.kind = kind;
        // Up to field 270 the column number is the field id plus one, so field 148 is shown by
        // column 149. Later fields get -1 here and some are given a column at the end of
        // BuildCatalog.
        row.columnId = n <= 270 ? n + 1 : -1;
        row.hasItem = true;
    }
    void NoItem(int first, int last)
    {
        // Must come after the Set or Range of the same fields, because Set turns hasItem on again.
        for (int n = first; n <= last; ++n)
            rows[std::size_t(n)].hasItem = false;
    }
};

constexpr FieldStorage kText = FieldStorage::Text;
constexpr FieldStorage kI16 = FieldStorage::Int16;
constexpr FieldStorage kI32 = FieldStorage::Int32;
constexpr FieldStorage kF32 = FieldStorage::Float;
constexpr FieldStorage kTime = FieldStorage::Time;

Catalog BuildCatalog()
{
    Builder b;
    for (int n = 0; n < kCompanyFieldCount; ++n)
        b.rows[std::size_t(n)].fieldId = n;

    b.Set(0, kText, 0, 31, 1.0f, KindText);
    b.Set(1, kText, 31, 9, 1.0f, KindText);
    b.Set(2, kText, 40, 10, 1.0f, KindText);
    b.NoItem(0, 2);
    b.Range(3, 4, kI16, 50, 2);
    // Field ids do not always follow record order: field 5 lies at 1168, far from its neighbours,
    // so it cannot be part of a range.
    b.Set(5, kF32, 1168, 4);
    b.Range(6, 17, kF32, 60, 4);
    b.Set(18, kTime, 108, 4, 1.0f, KindDate);
    b.NoItem(18, 18);
    b.Range(19, 54, kF32, 112, 4);
    // A 2-byte field before a float leaves a gap: field 55 takes bytes 256-257 and field 56 starts
    // at 260. Ranges therefore stop at each change of type.
    b.Set(55, kI16, 256, 2, 0.01f);
    b.Set(56, kF32, 260, 4);
    b.Set(57, kI16, 264, 2, 0.01f);
    b.Range(58, 59, kF32, 268, 4);
    b.Range(60, 61, kI16, 276, 2, 0.01f);
    b.Range(62, 64, kF32, 280, 4);
    b.Set(65, kF32, 292, 4);
    b.Range(66, 70, kI16, 296, 2, 0.01f);
    b.Set(71, kF32, 308, 4);
    b.Set(72, kI16, 312, 2, 0.1f);
    b.Range(73, 76, kF32, 316, 4);
    b.Set(77, kI16, 332, 2, 0.1f);
    b.Set(78, kI16, 334, 2, 0.01f);
    b.Set(79, kF32, 336, 4, 100.0f);
    b.Set(80, kF32, 340, 4);
    b.Range(81, 82, kI16, 344, 2, 0.01f);
    b.Range(83, 92, kF32, 348, 4);
    b.Set(93, kTime, 388, 4, 1.0f, KindDate);
    b.Range(94, 121, kF32, 392, 4);
    b.Range(122, 124, kI16, 504, 2, 0.01f);
    b.Range(125, 130, kF32, 512, 4);
    b.Range(131, 136, kI16, 536, 2, 0.01f);
    b.Range(137, 157, kF32, 548, 4);
    b.Range(158, 160, kI16, 632, 2);
    b.Range(161, 175, kF32, 640, 4);
    b.NoItem(161, 163);
    b.Set(176, kI16, 700, 2, 0.01f);
    b.Set(177, kF32, 704, 4);
    b.Set(178, FieldStorage::Grade, 708, 6, 1.0f, KindGrade);
    b.Range(179, 183, kI16, 714, 2);
    b.Range(184, 186, kI16, 724, 2, 0.01f);
    b.Range(187, 190, kF32, 732, 4);
    b.Set(191, kI16, 748, 2, 0.1f);
    b.Range(192, 196, kF32, 752, 4);
    b.Set(197, kText, 772, 6, 1.0f, KindOptions);
    b.Range(198, 199, kI16, 778, 2, 0.01f);
    b.Set(200, kText, 782, 4, 1.0f, KindCurrencyFinancials);
    b.Set(201, kText, 786, 4, 1.0f, KindCurrencyPrice);
    b.Set(202, kText, 790, 3, 1.0f, KindDomicile);
    b.Set(203, kText, 793, 7, 1.0f, KindExchange);
    b.Set(204, kI32, 800, 4);
    b.Set(205, FieldStorage::NumericText, 804, 8);
    b.Set(206, kI32, 812, 4);
    b.Set(207, kText, 816, 28, 1.0f, KindText);
    b.Set(208, kI32, 844, 4);
    b.Set(209, kTime, 848, 4, 1.0f, KindDate);
    b.Range(210, 250, kF32, 852, 4);
    b.Range(251, 270, kF32, 1016, 4);
    // 271-279 read nothing and have no column.
    b.Range(280, 283, kI32, 1132, 4);
    b.Set(284, kI32, 1148, 4);
    b.NoItem(284, 284);
    b.Set(285, kF32, 1152, 4);
    b.Set(286, kI32, 1164, 4);
    b.Set(287, kF32, 1180, 4);
    b.Set(288, kF32, 1176, 4);
    b.Set(289, kTime, 1172, 4, 1.0f, KindDate);
    b.Set(290, kI32, 1184, 4);
    constexpr int kFlagOffsets[] = {1104, 1105, 1106, 1108, 1109, 1111, 1112, 1113, 1115};
    // The flag bytes are not evenly spaced (1107, 1110 and 1114 are skipped), so Range cannot
    // place them.
    for (int i = 0; i < 9; ++i)
        b.Set(291 + i, FieldStorage::Digit, kFlagOffsets[i], 1);
    b.NoItem(291, 299);

    // Columns of the fields past the user-defined ones follow the list's own order.
    constexpr int kLateColumns[][2] = {{280, 278}, {281, 279}, {282, 280}, {283, 281}, {284, 282}, {285, 283},
                                       {286, 284}, {287, 286}, {288, 285}, {289, 287}, {290, 288}, {291, 272},
                                       {293, 273}};
    // Runs after the Set calls, which would put -1 back. Fields not in the list, such as 292, keep
    // -1.
    for (const auto& pair : kLateColumns)
        b.rows[std::size_t(pair[0])].columnId = pair[1];
    return b.rows;
}

const Catalog& Rows()
{
    static const Catalog rows = BuildCatalog();
    return rows;
}

const uint8_t* Bytes(const CompanyRecord& record)
{
    return reinterpret_cast<const uint8_t*>(&record);
}

template <typename T>
T At(const CompanyRecord& record, int offset)
{
    T value;
    // Copying the bytes avoids reading through a pointer that may be misaligned or of the wrong
    // type. The caller must pass an offset and a T that match the catalog row.
    std::memcpy(&value, Bytes(record) + offset, sizeof value);
    return value;
}

QByteArrayView TextAt(const CompanyRecord& record, const FilterFieldInfo& info)
{
    const char* start = reinterpret_cast<const char*>(Bytes(record)) + info.offset;
    // The search stops at the field's width, so a text that fills its field without a NUL ends
    // there and does not run into the next field.
    const void* nul = std::memchr(start, '\0', std::size_t(info.width));
    return QByteArrayView(start, nul ? static_cast<const char*>(nul) - start : info.width);
}

QByteArrayView TrimPadding(QByteArrayView text)
{
    while (!text.isEmpty() && text.back() == ' ')
        text.chop(1);
    return text;
}

} // namespace

const FilterFieldInfo* FilterFieldCatalog::Info(int fieldId)
{
    if (fieldId < 0 || fieldId >= kCompanyFieldCount)
        return nullptr;
    return &Rows()[std::size_t(fieldId)];
}

float FilterFieldCatalog::GradeNumber(QByteArrayView grade)
{
    // The position in this list is the grade's number, so the order from lowest to highest must be
    // kept: "B++" is 5 and compares below "A", which is 6.
    static constexpr const char* kGrades[] = {"C", "C+", "C++", "B", "B+", "B++", "A", "A+", "A++"};
    grade = TrimPadding(grade);
    for (int i = 0; i < 9; ++i)
        if (grade.compare(QByteArrayView(kGrades[i]), Qt::CaseInsensitive) == 0)
            return float(i);
    return MISSING_VALUE;
}

double FilterFieldCatalog::LeadingNumber(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // The sign is taken by hand because std::from_chars does not accept a leading plus.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    double value = 0.0;
    const char* begin = text.data() + i;
    const auto parsed = std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
    if (parsed.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

float FilterFieldCatalog::ReadNumber(const CompanyRecord& record, int fieldId)
{
    const FilterFieldInfo* info = Info(fieldId);
    if (!info)
        return MISSING_VALUE;
    switch (info->storage) {
    case FieldStorage::Int16: {
        const int16_t v = At<int16_t>(record, info->offset);
        // The marker is tested before scaling; with a scale of 0.01 it would become -99.99 and
        // pass for a real value. A present 1234 gives 12.34.
        return IsMissing(v) ? MISSING_VALUE : float(v) * info->scale;
    }
    case FieldStorage::Int32: {
        const int32_t v = At<int32_t>(record, info->offset);
        return IsMissing(v) ? MISSING_VALUE : float(v) * info->scale;
    }
    case FieldStorage::Float: {
        const float v = At<float>(record, info->offset);
        return IsMissing(v) ? MISSING_VALUE : v * info->scale;
    }
    case FieldStorage::Time:
        // A float holds 24 significant bits, so present-day time values are rounded to steps of
        // 128 seconds. Use ReadDate where the exact value matters.
        return float(At<int32_t>(record, info->offset));
    case FieldStorage::Grade:
        return GradeNumber(TextAt(record, *info));
    case FieldStorage::NumericText: {
        const QByteArrayView text = TextAt(record, *info);
        return text.isEmpty() ? MISSING_VALUE : float(LeadingNumber(text));
    }
    case FieldStorage::Digit:
        return float(At<char>(record, info->offset) - '0');
    case FieldStorage::Text:
    case FieldStorage::None:
        break;
    }
    return MISSING_VALUE;
}

QByteArray FilterFieldCatalog::ReadText(const CompanyRecord& record, int fieldId)
{
    const FilterFieldInfo* info = Info(fieldId);
    if (!info || info->storage == FieldStorage::None)
        return {};
    switch (info->storage) {
    case FieldStorage::Text:
    case FieldStorage::NumericText:
        return TextAt(record, *info).toByteArray();
    case FieldStorage::Grade:
        return TrimPadding(TextAt(record, *info)).toByteArray();
    default: {
        // Integers, floats, times and flag digits end up here. The marker is written without
        // decimals, while a present 12.5 becomes "12.5000".
        const float v = ReadNumber(record, fieldId);
        if (IsMissing(v))
            return QByteArrayLiteral("-9999");
        return QByteArray::number(double(v), 'f', 4);
    }
    }
}

int64_t FilterFieldCatalog::ReadDate(const CompanyRecord& record, int fieldId)
{
    const FilterFieldInfo* info = Info(fieldId);
    if (!info || info->storage != FieldStorage::Time)
        return -1;
    return At<int32_t>(record, info->offset);
}
