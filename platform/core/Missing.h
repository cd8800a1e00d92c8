#pragma once
// The one "missing" value per type used by every data file, record and computed series.
#include <cmath>
#include <cstdint>

constexpr float MISSING_VALUE = -9999.0f;
constexpr double MISSING_DOUBLE = -9999.0;
constexpr int16_t MISSING_INT16 = -9999;
constexpr int32_t MISSING_INT32 = -9999;

inline bool IsMissing(float v) { return v == MISSING_VALUE || std::isnan(v); }
inline bool IsMissing(double v) { return v == MISSING_DOUBLE || std::isnan(v); }
inline bool IsMissing(int16_t v) { return v == MISSING_INT16; }
inline bool IsMissing(int32_t v) { return v == MISSING_INT32; }
