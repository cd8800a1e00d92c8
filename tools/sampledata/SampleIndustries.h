#pragma once
// The industries and market indexes of the sample market.
#include <cstdint>
#include <vector>

// What kind of business an industry's companies run; decides which of the
// specialised record fields (bank, insurance, brokerage, retail) they carry.
enum class BusinessKind { Industrial, Technology, Resource, Utility, Retail, Bank, Thrift, Insurance, Brokerage, Fund, RealEstate };

struct SampleIndustry {
    const char* name;      // as the industry screens and the company records spell it
    const char* code;      // short industry code of the company records (padded to 8 on output)
    int32_t compositeId;   // id of the industry composite record
    BusinessKind kind;
    float growth;          // typical yearly sales growth, percent
    float netMargin;       // typical net margin, percent
    float volatility;      // typical yearly price volatility, fraction
    int weight;            // relative number of companies
};

struct SampleIndex {
    int32_t id;
    const char* name;      // record name
    const char* ticker;
    int members;           // how many companies the index follows (0: all of them)
    bool capWeighted;
};

const std::vector<SampleIndustry>& SampleIndustries();
const std::vector<SampleIndex>& SampleIndexes();
