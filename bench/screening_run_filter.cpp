// A 200-line custom filter over 9000 companies: numbers, texts, grades, company
// dates and alert events, joined by And and Or, with the alert tables on disk.
// Usage: bench_screening_run_filter [runs]
#include "bench/CpuTimer.h"
#include "companydb/core/CompanyTable.h"
#include "companydb/core/DataTable.h"
#include "screening/core/AlertEvents.h"
#include "screening/core/FilterEngine.h"
#include "screening/core/FilterFieldCatalog.h"
#include "tests/common/CompanyFixtures.h"
#include "tests/common/LineByLineFilter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace {

// Ids run from 1000 to 9999 and the tickers from T0000 to T8999. WriteAlerts derives the same ids
// from this count, so its records match the companies only while both use 1000 + i.
constexpr int kCompanies = 9000;
// Every generated date and alert time is counted back from this fixed moment, so the data does not
// depend on the day the benchmark is run.
constexpr int32_t kBaseTime = 1700000000;

const char* const kIndustries[] = {"Software", "Banks", "Retail", "Utilities", "Oil & Gas", "Insurance"};
const char* const kGrades[] = {"A++", "A+", "A", "B++", "B+", "B", "C++", "C+", "C"};

// Draws from the generator that main then hands to WriteAlerts and MakeFilter. One draw more or
// fewer here changes the alerts and the filter values too, and with them the figures.
CompanyTable MakeCompanies(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    CompanyTable table;
    for (int i = 0; i < kCompanies; ++i) {
        CompanyRecord record;
        // Fields whose storage the loop below does not handle stay zero, so no record carries
        // leftover stack bytes into the file.
        std::memset(&record, 0, sizeof record);
        std::snprintf(record.name, sizeof record.name, "Company %d", i);
        std::snprintf(record.ticker, sizeof record.ticker, "T%04d", i);
        record.id = 1000 + i;
        record.included = 1;
        record.passing = 1;
        // Every float field gets a value, one in twenty missing.
        for (int id = 0; id < kCompanyFieldCount; ++id) {
            // The entry is used unchecked: the catalog has to know every id below
            // kCompanyFieldCount.
            const FilterFieldInfo* info = FilterFieldCatalog::Info(id);
            char* at = reinterpret_cast<char*>(&record) + info->offset;
            const bool missing = unit(rng) < 0.05f;
            if (info->storage == FieldStorage::Float) {
                // -9999 marks a missing value; the others fall between 0 and 100. The bytes are
                // copied because the field is reached by its offset, not through a typed member.
                const float v = missing ? -9999.0f : unit(rng) * 100.0f;
                std::memcpy(at, &v, 4);
            } else if (info->storage == FieldStorage::Int16 && id != 3) {
                const int16_t v = missing ? int16_t(-9999) : int16_t(unit(rng) * 1000);
                std::memcpy(at, &v, 2);
            }
        }
        // Set after the loop, so it replaces anything the loop stored here. A draw of 0.5 gives 1
        // + int(2.5) = 3; the ranks run from 1 to 5.
        record.tevrantRank = unit(rng) < 0.05f ? int16_t(-9999) : int16_t(1 + int(unit(rng) * 5));
        record.beta = 0.3f + unit(rng) * 1.5f;
        // Industry and grade follow the row number, so the pairs repeat every 18 companies. Row 9
        // gets index 3, Utilities, and grade index 0, A++. A sixth of the companies, 1500, are
        // Utilities.
        std::strcpy(record.industryName, kIndustries[i % 6]);
        std::strcpy(record.financialStrength, kGrades[i % 9]);
        // Up to 30 million seconds back, about 347 days; the last trade lies at most about 11.6
        // days back.
        record.fiscalYearEndDate = kBaseTime - int32_t(unit(rng) * 3e7f);
        record.lastTradeTime = kBaseTime - int32_t(unit(rng) * 1e6f);
        testutil::Append(table, record);
    }
    return table;
}

// Writes two pairs of files, an index of ids and the records in the same order. The ids ending in
// 3 are left out of the weekly pair and those ending in 7 out of the daily one, so each table
// holds 8100 companies and the engines also meet companies without a record.
void WriteAlerts(const QString& folder, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<int32_t> weeklyIds, dailyIds;
    QByteArray weekly, daily;
    for (int i = 0; i < kCompanies; ++i) {
        const int32_t id = 1000 + i;
        if (i % 10 != 3) {
            weeklyIds.push_back(id);
            // The id takes the first four bytes and 32-bit times fill the rest. The record size
            // must be a multiple of 4, or the last copy would run past the end.
            QByteArray record(kWeeklyAlertRecordSize, '\0');
            std::memcpy(record.data(), &id, 4);
            for (int offset = 4; offset < kWeeklyAlertRecordSize; offset += 4) {
                // About three slots in ten get a time, at most some 231 days back; the others hold
                // 0. The daily times below reach back only about 23 days.
                const int32_t t = unit(rng) < 0.3f ? kBaseTime - int32_t(unit(rng) * 2e7f) : 0;
                std::memcpy(record.data() + offset, &t, 4);
            }
            weekly += record;
        }
        if (i % 10 != 7) {
            dailyIds.push_back(id);
            QByteArray record(kDailyAlertRecordSize, '\0');
            std::memcpy(record.data(), &id, 4);
            for (int offset = 4; offset < kDailyAlertRecordSize; offset += 4) {
                const int32_t t = unit(rng) < 0.3f ? kBaseTime - int32_t(unit(rng) * 2e6f) : 0;
                std::memcpy(record.data() + offset, &t, 4);
            }
            daily += record;
        }
    }
    const QDir dir(folder);
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    };
    // The position of an id in the index is the position of its record in the data file, so ids
    // and records must be appended together.
    write("alertw.kwx", IdIndexBytes(kBaseTime, weeklyIds));
    write("alertw.kwd", weekly);
    write("alertd.kwx", IdIndexBytes(kBaseTime, dailyIds));
    write("alertd.kwd", daily);
}

// 200 lines: mostly loose number tests so that companies survive to the end, with
// texts, grades, dates, events, second-field and blank lines mixed in.
CriteriaTable MakeFilter(std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    CriteriaTable criteria;
    std::vector<int> numberFields;
    for (int id = 0; id < kCompanyFieldCount; ++id) {
        const FilterFieldInfo* info = FilterFieldCatalog::Info(id);
        if (info->hasItem && info->kind == KindNumber)
            numberFields.push_back(id);
    }
    for (int i = 0; i < kMaxCriteria; ++i) {
        FilterCriterion line = EmptyCriterion();
        line.connector = i % 5 == 4 ? ConnectOr : ConnectAnd;
        line.valueKind = ValueTyped;
        switch (i % 10) {
        case 0:
            line.fieldId = 207;
            line.fieldKind = KindText;
            line.op = OpNotEqual;
            line.SetValueText("Utilities");
            break;
        case 1:
            line.fieldId = 178;
            line.fieldKind = KindGrade;
            line.op = OpGreaterEqual;
            line.SetValueText("C");
            break;
        case 2:
            line.fieldId = AlertSlotOf(300 + i % 76).IsValid() ? 300 + i % 76 : 330;
            line.fieldKind = KindDate;
            line.valueKind = ValueDate;
            line.op = OpGreaterEqual;
            line.date = kBaseTime;
            break;
        case 3:
            line.fieldId = 289;
            line.fieldKind = KindDate;
            line.op = OpGreater;
            line.date = kBaseTime - 2000000;
            break;
        case 6:
            // Compares two number fields seven places apart in the list, wrapping at its end.
            line.fieldId = numberFields[std::size_t(i) % numberFields.size()];
            line.fieldKind = KindNumber;
            line.valueKind = ValueOtherField;
            line.valueFieldId = numberFields[std::size_t(i + 7) % numberFields.size()];
            line.op = OpNotEqual;
            break;
        case 8:
            line.fieldId = numberFields[std::size_t(i) % numberFields.size()];
            line.fieldKind = KindNumber;
            line.valueKind = ValueBlank;
            line.op = OpNotEqual;
            break;
        default:
            // Takes lines ending in 4, 5, 7 and 9; the odd ones test for greater, the 4s for not
            // equal. The limit lies between 0.00 and 2.00 while most float values spread up to
            // 100, which keeps the tests loose.
            line.fieldId = numberFields[std::size_t(i * 13) % numberFields.size()];
            line.fieldKind = KindNumber;
            line.op = i % 2 ? OpGreater : OpNotEqual;
            line.SetValueText(QByteArray::number(double(unit(rng) * 2.0f), 'f', 2));
            break;
        }
        criteria.criteria[std::size_t(i)] = line;
    }
    criteria.count = kMaxCriteria;
    return criteria;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // At least one run, also for an argument that is no number: the medians and the minimum read
    // from the time lists, which must not be empty.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // The fixed seed repeats the same companies, alerts and filter on each start.
    std::mt19937 rng(6);
    QTemporaryDir folder;
    // The companies as a list holds them: read from static.kwd into one block.
    {
        // The block closes the file, and so flushes it, before LoadStaticFile reads it by name.
        QFile file(QDir(folder.path()).filePath(QString::fromLatin1(kStaticFileName)));
        if (!file.open(QIODevice::WriteOnly) || file.write(MakeCompanies(rng).ToBytes()) < 0) {
            std::fprintf(stderr, "cannot write the companies\n");
            return 1;
        }
    }
    CompanyTable table;
    table.LoadStaticFile(folder.path());
    WriteAlerts(folder.path(), rng);
    CriteriaTable criteria = MakeFilter(rng);
    // A list finds the alert files written by an update long before: once they have
    // settled, a run reads them again only when they change.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));

    // The same filter through the line-by-line reference engine and the block engine
    // (64 records at a time through all lines), each on its own copy of the table, runs
    // interleaved so that both see the same load on a shared machine.
    CompanyTable referenceTable;
    // A run changes which rows are visible, so a shared table would leave nothing to compare.
    referenceTable.LoadStaticFile(folder.path());
    CriteriaTable referenceCriteria = criteria;
    FilterEngine engine(folder.path());
    testutil::LineByLineFilter reference(folder.path());
    QElapsedTimer timer;
    timer.start();
    // Timed apart because it also loads the alert tables; the reference gets its first run outside
    // the loop as well, so neither median includes a first run.
    FilterRunResult first = engine.RunFilter(table, criteria);
    const qint64 firstMs = timer.elapsed();
    FilterRunResult firstReference = reference.RunFilter(referenceTable, referenceCriteria);
    // Rows are compared besides the counts, since different companies could pass in equal numbers.
    bool same = first.lineCounts == firstReference.lineCounts && table.VisibleRows() == referenceTable.VisibleRows();

    // Wall clock and the thread's CPU time; the second stays steady on a busy machine.
    std::vector<double> times, referenceTimes, cpuTimes, referenceCpuTimes;
    CpuTimer cpu;
    for (int r = 0; r < runs; ++r) {
        timer.restart();
        cpu.restart();
        FilterRunResult result = engine.RunFilter(table, criteria);
        cpuTimes.push_back(double(cpu.nsecsElapsed()) / 1e6);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        cpu.restart();
        FilterRunResult referenceResult = reference.RunFilter(referenceTable, referenceCriteria);
        referenceCpuTimes.push_back(double(cpu.nsecsElapsed()) / 1e6);
        referenceTimes.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Once false it stays false, so a single differing run decides the result.
        same = same && result.lineCounts == referenceResult.lineCounts
            && table.VisibleRows() == referenceTable.VisibleRows();
    }
    // Sorts the caller's list in place. With an even count it takes the upper of the middle two:
    // for 10 runs, the sixth smallest.
    const auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const auto show = [&](const char* label, std::vector<double>& wall, std::vector<double>& thread) {
        // Must come before the printf: the sort makes front the minimum and back the maximum, and
        // the order in which arguments are evaluated is not fixed.
        const double wallMedian = median(wall);
        std::printf("%-32s wall min %.2f ms, median %.2f ms, max %.2f ms; thread CPU median %.2f ms\n", label,
                    wall.front(), wallMedian, wall.back(), median(thread));
    };
    std::printf("companies %d, lines %d, passing after the last line %d (%s)\n", kCompanies, criteria.count,
                first.lineCounts.back(), qPrintable(first.recordsText));
    std::printf("first run (alert tables loaded): %lld ms, %d runs each\n", static_cast<long long>(firstMs), runs);
    show("blocks of 64 through all lines:", times, cpuTimes);
    show("line by line (reference):", referenceTimes, referenceCpuTimes);
    // Above 1, the block engine is the faster one.
    std::printf("reference / blocks: wall %.1fx, thread CPU %.1fx\n", median(referenceTimes) / median(times),
                median(referenceCpuTimes) / median(cpuTimes));
    std::printf("results %s\n", same ? "identical" : "DIFFER");
    // The exit status tells a calling script whether both engines agreed.
    return same ? 0 : 1;
}
