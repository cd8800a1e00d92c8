#pragma once
// Chart lists (.kwf) of the Fundamental Charts dialog: the period, the log flag, the
// chart and style commands and up to ten company ids, little-endian, without a head.
// The screening filters share the extension, so a load checks the content.
#include "platform/core/Result.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace chartlist {

constexpr int kMaxCompanies = 10;
constexpr int kFirstChartCommand = 35639;
constexpr int kLastChartCommand = 35718;
constexpr int kFirstStyle = 36074;
constexpr int kLastStyle = 36079;

struct ChartList {
    int32_t from = 0;     // seconds since 1970
    int32_t to = 0;
    int32_t logScale = 0; // 0 or 1
    int32_t command = 35641;
    int32_t style = 36074;
    std::vector<int32_t> ids; // in chart order, at most ten
};

QByteArray ToBytes(const ChartList& list);
// Reads a file image. A short head gives the message of the field that could not be
// read; a head whose flag, chart or style is out of range is not a chart list. Ids past
// the tenth are ignored.
Result FromBytes(const QByteArray& bytes, ChartList& out);

Result Save(const QString& path, const ChartList& list);
Result Load(const QString& path, ChartList& out);

// The last day of the month of a time, at midnight (local time).
int64_t EndOfMonth(int64_t time);

} // namespace chartlist
