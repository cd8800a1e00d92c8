#pragma once
// One line of a custom screen and the 200-line table a company list holds.
// The record is stored raw in .kwf filter files, so its layout is binding.
#include <QString>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "filter lines are little-endian byte images");

// Where a line's comparison value comes from.
enum FilterValueKind : int32_t {
    ValueTyped = 0,        // valueText (a number, a date or a list item); date lines use `date`
    ValueIndex = 1,        // the same field of the index record whose id is valueCode
    ValueIndustry = 2,     // the same field of the industry-composite record whose id is valueCode
    ValueSymbol = 3,       // the same field of the company whose ticker is valueText
    ValueOtherField = 4,   // the field valueFieldId of the same company
    ValueDate = 5,         // the date `date`
    ValueBlank = 7,        // no value: is the field missing or present
};

enum FilterOperator : int32_t {
    OpGreater = 0,         // also "Since" on date lines
    OpGreaterEqual = 1,    // also "Not Since"
    OpLess = 2,
    OpLessEqual = 3,
    OpEqual = 4,
    OpNotEqual = 5,
};

// How the engine compares a line: kinds 1 and 7 as numbers, 2 as dates, the rest as text.
enum FilterFieldKind : int32_t {
    KindNone = -1,
    KindText = 0,           // industry name
    KindNumber = 1,
    KindDate = 2,           // date fields and alert events
    KindCurrencyFinancials = 3,
    KindCurrencyPrice = 4,
    KindDomicile = 5,
    KindExchange = 6,
    KindGrade = 7,          // Financial Strength
    KindOptions = 8,
};

enum FilterConnector : int32_t { ConnectAnd = 0, ConnectOr = 1 };

constexpr int kMaxCriteria = 200;
constexpr int kFirstAlertFieldId = 300;
constexpr int kLastFilterFieldId = 375;

#pragma pack(push, 1)
struct FilterCriterion {
    int32_t connector;          // 0 And, 1 Or; the first line is always And
    char connectorText[4];      // "If", "And" or "Or"
    int32_t valueKind;          // FilterValueKind
    char fieldName[40];         // the field's menu text
    int32_t fieldId;            // FilterFieldId, -1 none
    char operatorText[12];
    int32_t op;                 // FilterOperator
    int32_t fieldKind;          // FilterFieldKind, -1 none
    char valueText[40];
    int32_t valueFieldId;       // second field (value kind 4) or the list the value came from; -1 none
    int32_t valueCode;          // reference company id (value kinds 1, 2); -1 none
    int32_t relativeDate;       // relative-date code, -1 none
    int32_t date;               // resolved date value (seconds since 1970 UTC), never re-resolved

    QString FieldName() const;
    QString OperatorText() const;
    QString ValueText() const;
    QString ConnectorText() const;
    void SetFieldName(const QString& text);
    void SetOperatorText(const QString& text);
    void SetValueText(const QString& text);
    void SetConnectorText(const QString& text);

    // Field, operator and value emptied; connector and its text kept.
    void Clear();
    // Every text field ends in a NUL within its width and is zero after it.
    void NormalizeTexts();
};
#pragma pack(pop)

static_assert(sizeof(FilterCriterion) == 132);
static_assert(offsetof(FilterCriterion, connectorText) == 4);
static_assert(offsetof(FilterCriterion, valueKind) == 8);
static_assert(offsetof(FilterCriterion, fieldName) == 12);
static_assert(offsetof(FilterCriterion, fieldId) == 52);
static_assert(offsetof(FilterCriterion, operatorText) == 56);
static_assert(offsetof(FilterCriterion, op) == 68);
static_assert(offsetof(FilterCriterion, fieldKind) == 72);
static_assert(offsetof(FilterCriterion, valueText) == 76);
static_assert(offsetof(FilterCriterion, valueFieldId) == 116);
static_assert(offsetof(FilterCriterion, valueCode) == 120);
static_assert(offsetof(FilterCriterion, relativeDate) == 124);
static_assert(offsetof(FilterCriterion, date) == 128);
static_assert(std::is_trivially_copyable_v<FilterCriterion>);

// A cleared line with connector And.
FilterCriterion EmptyCriterion();

// The lines of one company list. Lines at `count` and beyond are ignored by every
// reader and writer.
struct CriteriaTable {
    std::array<FilterCriterion, kMaxCriteria> criteria;
    int count = 0;

    CriteriaTable();
    // Count 0 and every line cleared; connectors keep their values.
    void ClearCriteria();
};
