// udv30.kwu: a few named formulas, so that a newcomer's company list shows filled
// user-defined columns. The year-labelled history names follow the base year of
// the data (the local year of the weekly data date), as the program reads them.
#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

#include "userfields/core/UserFieldDefinition.h"

#include <QDateTime>

// Turns a short list of name and formula pairs into the user-field definitions file. The pairs
// overwrite the first entries of the default set, then the file image of each entry, filled or
// still default, is joined in order and written in one go. The market supplies only the base year
// that is built into the names and formulas.
int32_t WeeklyDataTime(const SampleMarket& market);

void WriteUserFieldDefinitions(const SampleMarket& market, SampleOutput& out)
{
    const int y = QDateTime::fromSecsSinceEpoch(WeeklyDataTime(market)).date().year();
    const QString latest = QString::number(y - 1);
    const QString before = QString::number(y - 2);
    const QString year = QString::number(y);
    // With a base year of 2024, latest is 2023 and before is 2022. The ABS in the EPS growth keeps
    // a recovery positive: from -2 to 1 gives 3 / 2 * 100 = 150.
    const QList<QPair<QString, QString>> fields = {
        {"Pct of 52 Week High", "Stock Price / High Price 52 Week * 100"},
        {"Earnings Yield", "EPS Trail 12 Mo / Stock Price * 100"},
        {"Graham Number", "SQRT(22.5 * EPS Trail 12 Mo * Book Value per share)"},
        {"Revenue Growth " + latest, "(Revenues " + latest + " - Revenues " + before + ") / Revenues " + before + " * 100"},
        {"EPS Growth " + latest, "(EPS " + latest + " - EPS " + before + ") / ABS(EPS " + before + ") * 100"},
        {"Payout Ratio " + latest, "Div'ds decl per shr " + latest + " / EPS " + latest + " * 100"},
        {"Value and Safety", "(P to E Trailing 12 Mo < 15) AND (Safety Rank <= 2)"},
        {"Best Quarter Sales " + year,
         "MAX(Sales Qtr Ending Mar 31 " + year + ", Sales Qtr Ending Jun 30 " + year + ", Sales Qtr Ending Sep 30 " +
             year + ", Sales Qtr Ending Dec 31 " + year + ")"},
        {"Dividend Cover " + latest, "EPS  Full Year " + latest + " / Dividends Paid Full Year " + latest},
        {"Average Rank", "AVG(Tevrant Rank, Safety Rank, Technical Rank)"},
    };
    UserFieldDefinitions defs = userfieldfile::Defaults();
    // A pair's place in the list is its slot, so the list must not outgrow the default set.
    for (int n = 0; n < fields.size(); ++n) {
        defs[std::size_t(n)].SetName(fields[n].first);
        defs[std::size_t(n)].SetFormula(fields[n].second);
    }
    QByteArray bytes;
    for (const UserFieldDefinition& d : defs)
        bytes += d.FileImage();
    out.Write(QString::fromLatin1(userfieldfile::kWorkingCopyName), bytes);
}
