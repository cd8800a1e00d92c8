// Spreadsheet export of 9000 companies with all 289 columns: building the file image, and
// the whole export including the safe write.
// Prints the median time of each step over several runs.
#include "companydb/core/CompanyExport.h"
#include "companydb/core/CompanyTable.h"
#include "platform/core/SafeSave.h"
#include "tests/common/CompanyFixtures.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Seeded with a constant, so each run exports the same companies. A record starts zeroed and the
// catalog's type decides how each column is written; Text and Char columns match no branch and
// stay zero unless set after the loop.
void Fill(CompanyTable& table, int count)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> value(-50.0f, 400.0f);
    for (int i = 0; i < count; ++i) {
        CompanyRecord r;
        std::memset(&r, 0, sizeof r);
        for (ColumnId id = 0; id < kColumnCount; ++id) {
            const ColumnInfo* info = FindColumn(id);
            void* p = testutil::FieldAddress(r, id);
            if (info->type == FieldType::Float) {
                const float v = rng() % 20 == 0 ? -9999.0f : value(rng);
                std::memcpy(p, &v, 4);
            } else if (info->type == FieldType::Int16) {
                const int16_t v = int16_t(rng() % 2000);
                std::memcpy(p, &v, 2);
            } else if (info->type == FieldType::Time || info->type == FieldType::Int32) {
                // The largest result is 1420070400 + 315359999 = 1735430399, which still fits an
                // int32.
                const int32_t v = int32_t(1420070400 + rng() % 315360000);
                std::memcpy(p, &v, 4);
            }
        }
        // Set after the column loop, which could otherwise overwrite them through a catalog
        // column. Record 7 becomes "Company 00007, Inc." with ticker T00007 and id 1007.
        std::snprintf(r.name, sizeof r.name, "Company %05d, Inc.", i);
        std::snprintf(r.ticker, sizeof r.ticker, "T%05u", unsigned(i) % 100000u);
        r.id = 1000 + i;
        r.passing = r.included = 1;
        testutil::Append(table, r);
    }
    table.UpdateFilteredRows();
}

// Returns the middle wall-clock time: the third fastest of five runs, so one slow run does not
// move it. `runs` must be at least 1, since an empty list has no middle element.
template <typename F>
double Median(F&& f, int runs = 5)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main()
{
    CompanyTable table;
    Fill(table, 9000);
    std::vector<ColumnId> columns(DefaultColumnOrder().begin(), DefaultColumnOrder().end());
    QStringList headers;
    for (ColumnId id : columns)
        headers.append(ColumnCaption(id));
    const std::vector<int> records = companyexport::ChooseCompanies(table, false, {}).records;
    QTemporaryDir dir;
    QByteArray bytes;
    const double build = Median([&] { bytes = companyexport::SpreadsheetBytes(table, records, columns, headers, ','); });
    // Builds the image again inside the timing, so this figure contains the one above and the rest
    // is the write.
    const double whole = Median([&] {
        safesave::WriteFile(dir.filePath("export.csv"),
                            companyexport::SpreadsheetBytes(table, records, columns, headers, ','));
    });
    // 9000 and 289 are fixed text here: change them together with Fill's count or the catalog's
    // columns.
    std::printf("export 9000 x 289: file image %.1f ms, whole export with safe write %.1f ms (%lld bytes)\n", build,
                whole, static_cast<long long>(bytes.size()));
    return 0;
}
