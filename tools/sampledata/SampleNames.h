#pragma once
// Plausible company names and tickers for the sample market.
#include "SampleIndustries.h"
#include "SampleRandom.h"

#include <QString>
#include <set>

class SampleNames {
public:
    // A new company name (at most 30 characters) for a company of the industry.
    QString NewName(SampleRandom& rng, const SampleIndustry& industry);
    // A new ticker made from the name: 1-4 letters (NYSE style) or 4 (NASDAQ style).
    QString NewTicker(SampleRandom& rng, const QString& name, bool nasdaq);
    // Reserves a ticker that is fixed elsewhere (indexes).
    void Reserve(const QString& ticker) { m_tickers.insert(ticker); }
    // Takes a ticker when it is free.
    bool Take(const QString& ticker) { return m_tickers.insert(ticker).second; }

private:
    std::set<QString> m_names;
    std::set<QString> m_tickers;
};
