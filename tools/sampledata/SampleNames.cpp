/*
 * Invents company names and tickers from word tables and a caller's random stream, and keeps both
 * unique for the lifetime of one SampleNames object. A name joins a root, a word that suits the
 * industry and sometimes a legal suffix; a ticker is then spelt from that name. Both methods draw
 * candidates until one can be inserted into its set, so a rejected candidate uses up draws too and
 * the results depend on the order of calls. Tickers fixed elsewhere have to be put into the same
 * set first, or a company may get them.
 */
#include "SampleNames.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const char* const kRoots[] = {
    "Acme", "Allied", "Alpine", "Amberly", "Anchor", "Apex", "Arbor", "Ardent", "Argent", "Arrow", "Ashford", "Aspen",
    "Atlas", "Aurora", "Avalon", "Banner", "Bay State", "Beacon", "Bedrock", "Belmont", "Benchmark", "Birch", "Blackstone",
    "Blue Ridge", "Bluewater", "Boulder", "Bradley", "Brighton", "Brookfield", "Cambridge", "Camden", "Canyon", "Capstone",
    "Cardinal", "Carlisle", "Cascade", "Cedar", "Centennial", "Century", "Champion", "Charter", "Chesapeake", "Clarion",
    "Clearwater", "Coastal", "Columbia", "Commonwealth", "Compass", "Concord", "Continental", "Copper Hill", "Cornerstone",
    "Crescent", "Crestview", "Crown", "Cumberland", "Delta", "Diamond", "Dominion", "Eagle", "Eastgate", "Eastern",
    "Edgewater", "Elmwood", "Empire", "Endeavor", "Evergreen", "Excelsior", "Fairfield", "Falcon", "Federal", "Fidelis",
    "First Colonial", "Flagship", "Foxhall", "Franklin", "Frontier", "Gateway", "General", "Glacier", "Golden Gate",
    "Granite", "Great Lakes", "Greenfield", "Hamilton", "Harbor", "Harmon", "Hartwell", "Hawthorne", "Heartland",
    "Heritage", "Highland", "Horizon", "Hudson", "Imperial", "Independence", "Inland", "Ironwood", "Jefferson", "Juniper",
    "Keystone", "Kingsley", "Lakeshore", "Landmark", "Laurel", "Liberty", "Lincoln", "Madison", "Magnolia", "Mariner",
    "Meridian", "Midland", "Millbrook", "Monarch", "Montclair", "Mosaic", "Mountain", "National", "New Haven", "Newport",
    "Noble", "North Star", "Northfield", "Northwind", "Oakmont", "Old Mill", "Olympic", "Orion", "Pacific", "Paragon",
    "Patriot", "Peachtree", "Pinnacle", "Pioneer", "Plains", "Polaris", "Potomac", "Prairie", "Premier", "Prescott",
    "Quantum", "Quincy", "Redwood", "Regal", "Reliance", "Ridgeway", "Riverside", "Rockport", "Royal", "Sagebrush",
    "Salem", "Saratoga", "Sentinel", "Sequoia", "Shoreline", "Sierra", "Silverline", "Sterling", "Stonebridge", "Summit",
    "Sunbelt", "Superior", "Sycamore", "Tidewater", "Titan", "Trident", "Trinity", "Tri-County", "Union", "United",
    "Valley", "Vanguard", "Vantage", "Vector", "Victory", "Waverly", "Westbrook", "Western", "Westfield", "Whitman",
    "Willow", "Windsor", "Woodland", "Yorktown", "Zenith",
};

// Industrial breaks out of the switch to reach the general list at the end, which also serves a
// kind that has no case. Every list must hold at least one word, because NewName indexes it
// without a test.
QStringList WordsFor(BusinessKind kind, const QString& industry)
{
    switch (kind) {
    case BusinessKind::Bank: return {"Bancorp", "Bankshares", "Financial", "Banc Holding", "National Bank", "Trust"};
    case BusinessKind::Thrift: return {"Savings", "Federal Savings", "Bancorp", "Financial", "Savings Bank"};
    case BusinessKind::Insurance: return {"Insurance", "Assurance", "Mutual", "Life", "Casualty", "Underwriters"};
    case BusinessKind::Brokerage: return {"Capital", "Securities", "Financial", "Investment", "Partners"};
    case BusinessKind::Fund: return {"Fund", "Income Fund", "Growth Fund", "Trust", "Equity Fund"};
    case BusinessKind::RealEstate: return {"Realty", "Properties", "Real Estate", "REIT", "Land"};
    case BusinessKind::Utility: return {"Energy", "Power", "Utilities", "Electric", "Resources", "Gas"};
    case BusinessKind::Resource: return {"Resources", "Mining", "Petroleum", "Minerals", "Energy", "Materials"};
    case BusinessKind::Retail: return {"Stores", "Brands", "Markets", "Outlets", "Retail", "Trading"};
    case BusinessKind::Technology:
        // The comparisons are case sensitive: "Bio" may stand anywhere, "Drug" must be the whole
        // industry name and "Medical" must begin it.
        if (industry.contains("Bio") || industry == "Drug" || industry.startsWith("Medical"))
            return {"Pharma", "Therapeutics", "BioSciences", "Medical", "Labs", "Health"};
        return {"Systems", "Technologies", "Software", "Networks", "Digital", "Data", "Micro", "Devices"};
    case BusinessKind::Industrial: break;
    }
    return {"Industries", "Manufacturing", "Products", "Holdings", "Enterprises", "Group", "Works", "Services"};
}

// Inc. and Corp. stand twice, so each is drawn two times in six, against one in six for Co. and
// Ltd.
const char* const kSuffixes[] = {"Inc.", "Corp.", "Co.", "Ltd.", "Inc.", "Corp."};

} // namespace

QString SampleNames::NewName(SampleRandom& rng, const SampleIndustry& industry)
{
    const QStringList words = WordsFor(industry.kind, QString::fromLatin1(industry.name));
    // Only a successful insert ends the loop.
    for (int attempt = 0;; ++attempt) {
        QString name = QString::fromLatin1(kRoots[rng.Int(0, int(std::size(kRoots)) - 1)]);
        name += QLatin1Char(' ') + words[rng.Int(0, int(words.size()) - 1)];
        if (rng.Chance(0.55))
            name += QLatin1Char(' ') + QString::fromLatin1(kSuffixes[rng.Int(0, int(std::size(kSuffixes)) - 1)]);
        // From attempt 51 on the attempt number is appended, which makes a candidate new even when
        // the plain combinations are used up.
        if (attempt > 50)
            name += QStringLiteral(" %1").arg(attempt);
        // The length is tested first so that a name that is too long never enters the set. "First
        // Colonial Federal Savings" has exactly 30 characters and passes; with " Corp." it has 36
        // and is drawn again. The set holds upper case, so names that differ only in case count as
        // equal.
        if (name.size() <= 30 && m_names.insert(name.toUpper()).second)
            return name;
    }
}

namespace {

// Tickers spelt from company names can spell words a publisher would never print.
bool Unseemly(const QString& ticker)
{
    static const char* const kWords[] = {"SHIT", "FUCK", "CUNT", "PISS", "COCK", "DICK", "CRAP", "TWAT", "NAZI", "KKK", "FAG", "SLUT", "WANK", "PORN"};
    for (const char* word : kWords)
        if (ticker.contains(QLatin1String(word)))
            return true;
    return false;
}

} // namespace

// Tries the initials first, filled up with further letters of the name, and turns to random
// endings when that ticker is taken. "Apex Systems" at length 4 gives the initials AS, then P and
// E from the name: ASPE. If that is taken, the next attempt keeps AS and draws two letters.
QString SampleNames::NewTicker(SampleRandom& rng, const QString& name, bool nasdaq)
{
    QString letters;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        for (QChar c : word) {
            if (c.isLetter()) {
                letters += c.toUpper();
                break;
            }
        }
    }
    const QString plain = name.toUpper().remove(QRegularExpression(QStringLiteral("[^A-Z]")));
    // A NASDAQ ticker uses no draw here, so the flag also shifts what the stream gives afterwards.
    const int preferred = nasdaq ? 4 : rng.Int(2, 4);
    for (int attempt = 0;; ++attempt) {
        // Short tickers run out: lengthen them after a few tries.
        const int length = std::min(5, preferred + attempt / 20);
        QString ticker = letters.left(std::min<int>(length, int(letters.size())));
        // Starts at 1 because the first letter of the name is normally there already as the first
        // initial.
        int i = 1;
        while (ticker.size() < length && i < plain.size())
            ticker += plain[i++];
        if (attempt > 0) {
            // Replace the last letters until the ticker is free.
            ticker.chop(std::min<int>(2, int(ticker.size()) - 1));
            while (ticker.size() < length)
                ticker += QChar('A' + rng.Int(0, 25));
        }
        if (!ticker.isEmpty() && Unseemly(ticker)) {
            // Another last letter, chosen without the random draws, so that every other
            // company of the market stays as it was.
            for (char c = 'A'; c <= 'Z'; ++c) {
                QString other = ticker;
                other.back() = QLatin1Char(c);
                // The substitute must also be free, or the insert below would fail and the loop
                // would go on to random draws.
                if (!Unseemly(other) && !m_tickers.count(other)) {
                    ticker = other;
                    break;
                }
            }
        }
        // The insert both tests and reserves the ticker. A name without letters gives an empty
        // ticker on the first attempt and random letters from the second on.
        if (!ticker.isEmpty() && m_tickers.insert(ticker).second)
            return ticker;
    }
}
