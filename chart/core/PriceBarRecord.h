#pragma once
// One trading day of a security as the price cache and the daily-price server keep it:
// 32 bytes, little-endian, no header, records back to back, oldest first.
#include <bit>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PriceBarRecord {
    int32_t date = 0;      // seconds since 1970-01-01 00:00 UTC (the trading day)
    float high = 0.0f;     // note the order on disk: high, low, open, close
    float low = 0.0f;
    float open = 0.0f;
    float close = 0.0f;
    int32_t volume = 0;    // shares; -9999 when missing
    float split = 0.0f;    // split factor of the day; -9999.0 when the day has no split
    uint8_t flag = 0;      // event marks: low three bits a rank value, bit 6 / bit 7 insider marks
    uint8_t reserved[3] = {0, 0, 0}; // kept as read
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "records are read and written as they lie in memory");
static_assert(sizeof(PriceBarRecord) == 32);
static_assert(offsetof(PriceBarRecord, date) == 0);
static_assert(offsetof(PriceBarRecord, high) == 4);
static_assert(offsetof(PriceBarRecord, low) == 8);
static_assert(offsetof(PriceBarRecord, open) == 12);
static_assert(offsetof(PriceBarRecord, close) == 16);
static_assert(offsetof(PriceBarRecord, volume) == 20);
static_assert(offsetof(PriceBarRecord, split) == 24);
static_assert(offsetof(PriceBarRecord, flag) == 28);
static_assert(offsetof(PriceBarRecord, reserved) == 29);

// Event bits of PriceBarRecord::flag.
constexpr uint8_t kPriceFlagRankMask = 0x07;
constexpr uint8_t kPriceFlagInsiderPlus = 0x40;
constexpr uint8_t kPriceFlagInsiderMinus = 0x80;
