#include "SampleMarket.h"
#include "SampleOutput.h"
#include "SampleTables.h"

void WriteTickerLists(const SampleMarket& market, SampleOutput& out)
{
    // A ticker list is the companies' ids back to back, no header. Lists are the user's
    // files: they go to the Lists folder where the program's list chooser opens.
    QByteArray dow;
    for (const SampleCompany& c : market.Companies()) {
        if (c.kind == SampleKind::Company && c.dowAverage == '1')
            AppendRaw(dow, c.id);
    }
    out.WriteUserFile(QStringLiteral("Lists/Dow Jones Industrials.kwt"), dow);
}
