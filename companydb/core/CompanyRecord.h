#pragma once
// One company of static.kwd: a 1192-byte little-endian record kept as its exact
// byte image. The struct is packed so that every member sits at its file offset;
// fillers and the bytes after a text field's NUL survive a load and save untouched.
#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "records are read as little-endian byte images");

// Text fields hold Windows-1252, NUL-terminated within the field. Time fields hold
// seconds since 1970 (UTC) in 32 bits. Scaled int16 fields hold value x 100 or x 10.
// Flag bytes are ASCII digit codes, '0' for none. A few fields carry two names
// (an anonymous union): the company list and the report pages know them by different ones.
#pragma pack(push, 1)
struct CompanyRecord {
    char name[31];                              // 0  col 1 "Company Name"
    char ticker[9];                             // 31  col 2 "Ticker Symbol"
    char industry[10];                          // 40  col 3 "Industry"
    int16_t tevrantRank;                        // 50  col 4 "Tevrant Rank"
    int16_t safetyRank;                         // 52  col 5 "Safety Rank"
    uint8_t filler54[2];                        // 54
    float storedPrice;                          // 56
    float peTrailing;                       // 60  col 7 "P/E Trailing 12 Mo"
    float relativePE;                      // 64  col 8 "Relative P/E Ratio"
    float beta;                                 // 68  col 9 "Beta"
    float highPrice52Week;                      // 72  col 10 "High Price 52-Week"
    float lowPrice52Week;                       // 76  col 11 "Low Price 52-Week"
    float divdYield;                            // 80  col 12 "Div'd Yield"
    float marketCap;                         // 84  col 13 "Market Cap $ (Mil)"
    float salesTrail12Mo;                       // 88  col 14 "Sales Trail 12 Mo"
    float netIncomeTrail12Mo;                   // 92  col 15 "Net Income Trail 12 Mo"
    float indicatedAnnualDividend;              // 96  col 16 "Indicated Annual Dividend"
    float epsTrail12Mo;                         // 100  col 17 "EPS Trail 12 Mo"
    float earningsYieldTrail12Mo;               // 104  col 18 "Earnings Yield Trail 12 Mo"
    int32_t fiscalYearEndDate;                  // 108  col 19 "Fiscal Year End Date" (time)
    float reportedAnnualSales;                  // 112  col 20 "Reported Annual Sales"
    float grossIncome;                          // 116  col 21 "Gross Income"
    float depreciation;                         // 120  col 22 "Depreciation"
    float otherIncome;                          // 124  col 23 "Other Income"
    float incomeTaxRate;                        // 128  col 24 "Income Tax Rate"
    float netIncome;                            // 132  col 25 "Net Income"
    float cash;                                 // 136  col 26 "Cash"
    float accountsReceivable;                   // 140  col 27 "Accounts Receivable"
    float inventories;                          // 144  col 28 "Inventories"
    float otherCurrentAssets;                   // 148  col 29 "Other Current Assets"
    float totalCurrentAssets;                   // 152  col 30 "Total Current Assets"
    float netPlant;                             // 156  col 31 "Net Plant"
    float totalAssets;                          // 160  col 32 "Total Assets"
    float shortTermDebt;                        // 164  col 33 "Short-Term Debt"
    float accountsPayable;                      // 168  col 34 "Accounts Payable"
    float otherCurrentLiabilities;              // 172  col 35 "Other Current Liabilities"
    float totalCurrentLiabilities;              // 176  col 36 "Total Current Liabilities"
    float deferredTaxes;                        // 180  col 37 "Deferred Taxes"
    float longTermDebt;                         // 184  col 38 "Long-Term Debt"
    float preferredEquity;                      // 188  col 39 "Preferred Equity"
    float commonEquity;                         // 192  col 40 "Common Equity"
    float shareholdersEquity;                   // 196  col 41 "Shareholders Equity"
    float commonSharesOutstanding;              // 200  col 42 "Common Shares Outstanding"
    float totalCapital;                         // 204  col 43 "Total Capital"
    float capitalSpending;                      // 208  col 44 "Capital Spending"
    float cashFlow;                             // 212  col 45 "Cash Flow"
    float freeCashFlow;                         // 216  col 46 "Free Cash Flow"
    float workingCapital;                       // 220  col 47 "Working Capital"
    float avgBasicShares;                       // 224  col 48 "Avg Basic Shares"
    float salesPerShare;                        // 228  col 49 "Sales per share"
    float priceToSalesRatio;                    // 232  col 50 "Price/Sales Ratio"
    float avgAnnualPeRatio;                     // 236  col 51 "Avg Annual P/E Ratio"
    float divdsDeclaredPerShare;                // 240  col 52 "Div'ds Declared per share"
    float avgAnnualDividendYield;               // 244  col 53 "Avg Annual Dividend Yield"
    float bookValuePerShare;                    // 248  col 54 "Book Value per share"
    float priceToBookValueQtr;                  // 252  col 55 "Price to Book Value Qtr"
    int16_t priceToBookValue;                   // 256  col 56 "Price To Book Value" (x100)
    uint8_t filler258[2];                       // 258
    float cashFlowPerShare;                     // 260  col 57 "Cash Flow per share"
    int16_t pctFcfToPriceLatestQtr;             // 264  col 58 "% FCF/Price Latest Qtr" (x100)
    uint8_t filler266[2];                       // 266
    float caplSpendingPerShare;                 // 268  col 59 "Capl Spending per share"
    float grossMargin;                          // 272  col 60 "Gross Margin"
    int16_t pctSgaToGrossIncome;                // 276  col 61 "% SG & A to Gross Income" (x100)
    int16_t pctSgaToSales;                      // 278  col 62 "% SG & A to Sales" (x100)
    float operatingMargin;                      // 280  col 63 "Operating Margin"
    float netProfitMarginTrail12Mo;             // 284  col 64 "Net Profit Margin Trail 12 Mo"
    float profitMargin;                         // 288  col 65 "Profit Margin"
    float returnOnSales;                        // 292  col 66 "Return on Sales"
    int16_t returnOnCommonEquity;               // 296  col 67 "Return on Common Equity" (x100)
    int16_t returnOnShareholdersEquity;         // 298  col 68 "Return on Shareholders Equity" (x100)
    int16_t returnOnTotalAssets;                // 300  col 69 "Return on Total Assets" (x100)
    int16_t returnOnTotalCapital;               // 302  col 70 "Return on Total Capital" (x100)
    int16_t pctRetainedToCommonEquity;          // 304  col 71 "% Retained to Common Equity" (x100)
    uint8_t filler306[2];                       // 306
    float dividendPayout;                       // 308  col 72 "Dividend Payout"
    int16_t pctAllDivsToNetIncTrail12Mo;        // 312  col 73 "% All Divs/Net Inc Trail 12 mo" (x10)
    uint8_t filler314[2];                       // 314
    float currentRatioLatestQtr;                // 316  col 74 "Current Ratio Latest Qtr"
    float quickRatioLatestQtr;                  // 320  col 75 "Quick Ratio Latest Qtr"
    float pctLtdToCapital;                      // 324  col 76 "% LTD/Capital"
    float pctLtdToCapitalLatestQtr;             // 328  col 77 "% LTD/Capital Latest Qtr"
    int16_t pctDebtToCapitalLatestQtr;          // 332  col 78 "% Debt/Capital Latest Qtr" (x10)
    int16_t pctShrEquityToTotalAssets;          // 334  col 79 "% Shr Equity to Total Assets" (x100)
    float pctCommonEquityToCapital;             // 336  col 80 "% Common Equity/Capital" (x100)
    float roeLatestQtr;                         // 340  col 81 "ROE Latest Qtr"
    int16_t pctEpsChgFromLastQtr;               // 344  col 82 "% EPS Chg from Last Qtr" (x100)
    int16_t pctEps12MonthChgLatestQtr;          // 346  col 83 "% EPS 12-Month Chg Latest Qtr" (x100)
    float salesGrowth5Year;                     // 348  col 84 "Sales Growth 5-Year"
    float cashFlowGrowth5Year;                  // 352  col 85 "Cash Flow Growth 5-Year"
    float epsGrowth5Year;                       // 356  col 86 "EPS Growth 5-Year"
    float dividendGrowth5Year;                  // 360  col 87 "Dividend Growth 5-Year"
    float bookValueGrowth5Year;                 // 364  col 88 "Book Value Growth 5-Year"
    float salesGrowth1Year;                     // 368  col 89 "Sales Growth 1-Year"
    float cashFlowGrowth1Year;                  // 372  col 90 "Cash Flow Growth 1-Year"
    float epsGrowth1Year;                       // 376  col 91 "EPS Growth 1-Year"
    float dividendGrowth1Year;                  // 380  col 92 "Dividend Growth 1-Year"
    float bookValueGrowth1Year;                 // 384  col 93 "Book Value Growth 1-Year"
    int32_t quarterEndDate;                     // 388  col 94 "Quarter End Date" (time)
    float salesLatestQtr;                       // 392  col 95 "Sales Latest Qtr"
    float depreciationLatestQtr;                // 396  col 96 "Depreciation Latest Qtr"
    float netIncomeLatestQtr;                   // 400  col 97 "Net Income Latest Qtr"
    float eps10qLatestQtr;                      // 404  col 98 "EPS 10Q Latest Qtr"
    float bankSlLoansLatestQtr;                 // 408  col 99 "Bank SL Loans Latest Qtr"
    float bankSlDepositsLatestQtr;              // 412  col 100 "Bank SL Deposits Latest Qtr"
    float insurancePremiumsLatestQtr;           // 416  col 101 "Insurance Premiums Latest Qtr"
    float dividendLatestQtr;                    // 420  col 102 "Dividend Latest Qtr"
    float inventoriesLatestQtr;                 // 424  col 103 "Inventories Latest Qtr"
    float currentAssetsLatestQtr;               // 428  col 104 "Current Assets Latest Qtr"
    float currAssetsPerShareLatestQtr;          // 432  col 105 "Curr Assets/Share Latest Qtr"
    float currentLiabilitiesLatestQtr;          // 436  col 106 "Current Liabilities Latest Qtr"
    float longTermDebtLatestQtr;                // 440  col 107 "Long-Term Debt Latest Qtr"
    float preferredEquityLatestQtr;             // 444  col 108 "Preferred Equity Latest Qtr"
    float commonEquityLatestQtr;                // 448  col 109 "Common Equity Latest Qtr"
    float shareholdersEquityLatestQtr;          // 452  col 110 "Shareholders Equity Latest Qtr"
    float commonSharesOutstgLatestQtr;          // 456  col 111 "Common Shares Outstg Latest Qtr"
    float workingCapitalLatestQtr;              // 460  col 112 "Working Capital Latest Qtr"
    float grossBillingsLatestQtr;               // 464  col 113 "Gross Billings Latest Qtr"
    float totalDepositsLatestQtr;               // 468  col 114 "Total Deposits Latest Qtr"
    float loans;                                // 472  col 115 "Loans"
    float loanLossProvisions;                   // 476  col 116 "Loan Loss Provisions"
    float benefitsAndReserves;                  // 480  col 117 "Benefits and Reserves"
    float fhlbAdvances;                         // 484  col 118 "FHLB Advances"
    float netInterestIncome;                    // 488  col 119 "Net Interest Income"
    float nonInterestIncome;                    // 492  col 120 "Non-interest Income"
    float mortgageLoansPerShare;                // 496  col 121 "Mortgage Loans per share"
    float savingsDepositsPerShare;              // 500  col 122 "Savings Deposits per share"
    int16_t pctInterestIncome;                  // 504  col 123 "% Interest Income" (x100)
    int16_t pctInterestCostToGrossIncome;       // 506  col 124 "% Interest Cost to Gross Income " (x100)
    int16_t pctLoansToTotalAssets;              // 508  col 125 "% Loans to Total Assets" (x100)
    uint8_t filler510[2];                       // 510
    float premiums;                             // 512  col 126 "Premiums"
    float insuranceInForce;                     // 516  col 127 "Insurance in Force"
    float investmentIncome;                     // 520  col 128 "Investment Income"
    float totalPremiumsPerShare;                // 524  col 129 "Total Premiums per share"
    float underwritingIncPerShare;              // 528  col 130 "Underwriting Inc per share"
    float investmentIncPerShare;                // 532  col 131 "Investment Inc per share"
    int16_t pctExpenseToPremiumsWritten;        // 536  col 132 "% Expense to Premiums Written" (x100)
    int16_t pctLossToPremiumsEarned;            // 538  col 133 "% Loss to Premiums Earned" (x100)
    int16_t pctCommissions;                     // 540  col 134 "% Commissions" (x100)
    int16_t pctInvestmentBanking;               // 542  col 135 "% Investment Banking" (x100)
    int16_t pctPrincipalTransactions;           // 544  col 136 "% Principal Transactions" (x100)
    int16_t pctOtherRevenue;                    // 546  col 137 "% Other Revenue" (x100)
    float numberOfStores;                       // 548  col 138 "Number of Stores"
    float inventoryTurnover;                    // 552  col 139 "Inventory Turnover"
    float totalReturn1W;                     // 556  col 140 "Total Return 1-Week"
    float totalReturn4W;                     // 560  col 141 "Total Return 4-Week"
    float totalReturn13W;                    // 564  col 142 "Total Return 13-Week"
    float totalReturn26W;                    // 568  col 143 "Total Return 26-Week"
    float totalReturnYTD;                       // 572  col 144 "Total Return YTD"
    float totalReturn1Y;                     // 576  col 145 "Total Return 1-Year"
    float totalReturn3Y;                     // 580  col 146 "Total Return 3-Year"
    float totalReturn5Y;                     // 584  col 147 "Total Return 5-Year"
    float totalReturn10Y;                    // 588  col 148 "Total Return 10-Year"
    float annualReturns[10];                    // 592  cols 149-158, calendar-year total returns, newest first
    int16_t relativeStrength1Week;              // 632  col 159 "Relative Strength 1 Week"
    int16_t relativeStrength1Month;             // 634  col 160 "Relative Strength 1 Month"
    int16_t relativeStrength3Month;             // 636  col 161 "Relative Strength 3 Months"
    uint8_t filler638[2];                       // 638
    float liquidityRatio;                       // 640  col 162 "Liquidity Ratio"
    float shortInterest;                        // 644  col 163 "Short Interest"
    float shortInterestRatio;                   // 648  col 164 "Short Interest Ratio"
    float beta3Year;                            // 652  col 165 "Beta 3-Year"
    float beta5Year;                            // 656  col 166 "Beta 5-Year"
    float beta10Year;                           // 660  col 167 "Beta 10-Year"
    float stdDev3Year;                          // 664  col 168 "Std Dev 3-Year"
    float stdDev5Year;                          // 668  col 169 "Std Dev 5-Year"
    float stdDev10Year;                         // 672  col 170 "Std Dev 10-Year"
    float moneyFlow1D;                        // 676  col 171 "1 Day Money Flow"
    float moneyFlow1W;                       // 680  col 172 "1 Week Money Flow"
    float moneyFlow1M;                      // 684  col 173 "1 Month Money Flow"
    float currentDividend;                      // 688  col 174 "Current Dividend"
    float currentEps;                           // 692  col 175 "Current EPS"
    float currentPE;                       // 696  col 176 "Current P/E Ratio"
    int16_t pctCurrentYield;                    // 700  col 177 "% Current Yield" (x100)
    uint8_t filler702[2];                       // 702
    float earningsPredictability;               // 704  col 178 "Earnings Predictability"
    char financialStrength[6];                  // 708  col 179 "Financial Strength"
    int16_t growthPersistence;                  // 714  col 180 "Growth Persistence"
    int16_t industryRank;                       // 716  col 181 "Industry Rank"
    int16_t kolvaneRank;                        // 718  col 182 "Kolvane Rank"
    int16_t priceStability;                 // 720  col 183 "Price Stability Rank"
    int16_t technicalRank;                      // 722  col 184 "Technical Rank"
    int16_t estPctEpsChgFiscalYear;             // 724  col 185 "Est % EPS Chg Fiscal Year" (x100)
    int16_t estPctEpsChg1QtrOut;                // 726  col 186 "Est % EPS Chg 1 Qtr Out" (x100)
    int16_t estPctEpsChg2QtrsOut;               // 728  col 187 "Est % EPS Chg 2 Qtrs Out" (x100)
    uint8_t filler730[2];                       // 730
    float estEpsNextQuarter;                      // 732  col 188 "Est EPS 1st Qtr Out "
    float estEps2ndQtrOut;                      // 736  col 189 "Est EPS 2nd Qtr Out"
    float estEps3rdQtrOut;                      // 740  col 190 "Est EPS 3rd Qtr Out "
    float estEps4thQtrOut;                      // 744  col 191 "Est EPS 4th Qtr Out"
    int16_t projPriceChange;             // 748  col 192 "Proj 3-5 Yr % Price Change" (x10)
    uint8_t filler750[2];                       // 750
    float projAnnualReturn;         // 752  col 193 "Proj 3-5 Yr % Annual Total Return"
    float projBookValueGrowth;              // 756  col 194 "Proj Book Value Growth Rate"
    float projDividendGrowth;               // 760  col 195 "Proj Dividend Growth Rate"
    float projEpsGrowth;                    // 764  col 196 "Proj EPS Growth Rate"
    float proj35YrRelativePe;                   // 768  col 197 "Proj 3-5 Yr Relative P/E"
    char optionsListing[6];                     // 772  col 198 "Options Listing"
    int16_t pctInsiderHoldings;                 // 778  col 199 "% Insider Holdings" (x100)
    int16_t pctInstitutionalHoldings;           // 780  col 200 "% Institutional Holdings" (x100)
    char currencyCodeFinancials[4];             // 782  col 201 "Currency Code-Financials "
    char currencyCodePrice[4];                  // 786  col 202 "Currency Code-Price"
    char domicileCode[3];                       // 790  col 203 "Domicile Code"
    union { char exchangeCode[7]; char exchange[7]; }; // 793  col 204 "Exchange Code"
    int32_t pageNumber;                         // 800  col 205 "QE Page Number"
    char sicCode[8];                            // 804  col 206 "SIC Code"
    int32_t supplementalPage;                   // 812  col 207 "Supplemental Page"
    char industryName[28];                      // 816  col 208 "Industry Name"
    int32_t id;                                 // 844  col 209 "ID"
    int32_t epsLatestQtrEndDate;                // 848  col 210 "EPS Latest Qtr End Date" (time)
    float epsLatestQtr;                         // 852  col 211 "EPS Latest Qtr"
    float eps1QtrAgo;                           // 856  col 212 "EPS 1 Qtr Ago  "
    float eps2QtrsAgo;                          // 860  col 213 "EPS 2 Qtrs Ago"
    float eps3QtrsAgo;                          // 864  col 214 "EPS 3 Qtrs Ago"
    float medianPE;                             // 868  col 215 "Median P/E"
    float operatingIncome;                      // 872  col 216 "Operating Income"
    float sgaExpenses;                          // 876  col 217 "SG & A Expenses"
    float incomeBeforeTaxes;                    // 880  col 218 "Income Before Taxes"
    float intangibles;                          // 884  col 219 "Intangibles"
    float grossPlant;                           // 888  col 220 "Gross Plant"
    float accumulatedDepreciation;              // 892  col 221 "Accumulated Depreciation"
    float basicEarnPerShare;                    // 896  col 222 "Basic Earn P/Sh"
    float dilutedEarnPerShare;                  // 900  col 223 "Diluted Earn P/Sh"
    float estAnnualSales;                       // 904  col 224 "Est Annual Sales"
    float estOperatingMargin;                   // 908  col 225 "Est Operating Margin"
    float estDepreciation;                      // 912  col 226 "Est Depreciation"
    float estNetBeforeTaxes;                    // 916  col 227 "Est Net Before Taxes"
    float estTaxRate;                           // 920  col 228 "Est Tax Rate"
    float estNetAfterTaxes;                     // 924  col 229 "Est Net After Taxes"
    float estProfitMargin;                      // 928  col 230 "Est Profit Margin"
    float estSalesPerShare;                     // 932  col 231 "Est Sales/Share"
    float estCashFlowPerShare;                  // 936  col 232 "Est Cash Flow/Share"
    float estEpsCurrentFiscalYear;              // 940  col 233 "Est EPS Current Fiscal Year"
    float estDividendsPerShare;                 // 944  col 234 "Est Dividends/Share"
    float estBookValuePerShare;                 // 948  col 235 "Est Book Value/Share"
    float estLongTermDebt;                      // 952  col 236 "Est Long-Term Debt"
    float estShareholdersEquity;                // 956  col 237 "Est Shareholders Equity"
    float estReturnOnTotalCapital;              // 960  col 238 "Est Return on Total Capital"
    float estReturnOnShareholdersEquity;        // 964  col 239 "Est Return on Shareholders Equity "
    float proj35YrPe;                           // 968  col 240 "Proj 3-5 Yr P/E"
    float proj35YrEps;                          // 972  col 241 "Proj 3-5 Yr EPS"
    float proj35YrDividendYield;                // 976  col 242 "Proj 3-5 Yr Dividend Yield"
    float bookValueGrowth10Year;                // 980  col 243 "Book Value Growth 10-Year"
    float cashFlowGrowth10Year;                 // 984  col 244 "Cash Flow Growth 10-Year"
    float dividendGrowth10Year;                 // 988  col 245 "Dividend Growth 10-Year"
    float epsGrowth10Year;                      // 992  col 246 "EPS Growth 10-Year"
    float salesGrowth10Year;                    // 996  col 247 "Sales Growth 10-Year"
    float projCashFlowGrowthRate;               // 1000  col 248 "Proj Cash Flow Growth Rate"
    float projSalesGrowthRate;                  // 1004  col 249 "Proj Sales Growth Rate"
    float avgDilutedShares;                     // 1008  col 250 "Avg Diluted Shares"
    float returnOnTotalAssetsLatestQtr;         // 1012  col 251 "Return on Total Assets Latest Qtr"
    float userValues[20];                      // 1016  columns 252-271, results of the user-defined fields
    int32_t expectedReportDate;              // 1096  col 275 "Expected Reporting Date" (time)
    float estEpsNextFiscalYear;                 // 1100  col 277 "Est EPS Next Fiscal Year"
    char commentaryFlag;                        // 1104  col 272 "Alert"
    char splitAdjustedFlag;                     // 1105
    char rankChange1;                           // 1106  col 273 "Tev. Rank Chg"
    char rankChange2;                           // 1107  col 274 "Kol.Rank Chg"
    char newEarningsFlag;                       // 1108
    char dividendDeclaredFlag;                  // 1109
    union { char estimateByFlag; char estimateSource; }; // 1110  col 276 "Est By"
    char sp500Flag;                             // 1111
    char dowAverageFlag;                        // 1112
    union { char rankKindFlag; char fullCoverage; }; // 1113
    char newsFlag;                              // 1114  col 0 "News"
    char bargainFlag;                           // 1115
    char reservedFlag;                          // 1116
    uint8_t filler1117;                         // 1117
    int16_t passing;                            // 1118
    int16_t chartListFlag;                      // 1120
    int16_t commentaryFileNo;                   // 1122
    int16_t included;                           // 1124
    uint8_t filler1126[2];                      // 1126
    int32_t reserved;                           // 1128
    int32_t avgTradingVolumeLast2Weeks;         // 1132  col 278 "Avg Trading Volume Last 2 Weeks"
    int32_t avgTradingVolumeLastMonth;          // 1136  col 279 "Avg Trading Volume Last Month"
    int32_t avgTradingVolumeLast3Months;        // 1140  col 280 "Avg Trading Volume Last 3 Months"
    int32_t avgTradingVolumeLast6Months;        // 1144  col 281 "Avg Trading Volume Last 6 Months"
    int32_t avgTradingVolumeLastYear;           // 1148  col 282 "Avg Trading Volume Last Year"
    float priceChange1D;         // 1152  col 283 "% Price Change Last Trading Day"
    float intradayHighRef;                      // 1156
    float intradayLowRef;                       // 1160
    int32_t volumeLastTradingDay;               // 1164  col 284 "Volume Last Trading Day"
    float lastPrice;                            // 1168  col 6 "Stock Price"
    int32_t lastTradeTime;                      // 1172  col 287 "Time" (time)
    float lastChangePercent;                    // 1176  col 285 "% Change" (x100)
    float lastChange;                           // 1180  col 286 "Change"
    int32_t lastVolume;                         // 1184  col 288 "Volume"
    int32_t cik;                                // 1188

    // Text of a fixed field, decoded from Windows-1252 (up to the first NUL).
    template <std::size_t N>
    static QString Text(const char (&field)[N]) { return TextOf(field, N); }
    // Writes text into a fixed field (truncated, NUL-terminated, the rest zero-filled).
    template <std::size_t N>
    static void SetText(char (&field)[N], const QString& text) { SetTextOf(field, N, text); }

    static QString TextOf(const char* field, std::size_t size);
    static void SetTextOf(char* field, std::size_t size, const QString& text);

    // A record is allocated on its own, or lives in a block of records read in one piece
    // (AllocateRecordBlock); deleting a record of a block gives its place back, and the
    // block goes when its last record does.
    static void* operator new(std::size_t size);
    static void operator delete(void* p) noexcept;
};
#pragma pack(pop)

// One block for `count` records, uninitialised; each record is deleted on its own.
CompanyRecord* AllocateRecordBlock(std::size_t count);

static_assert(sizeof(CompanyRecord) == 1192);
static_assert(offsetof(CompanyRecord, name) == 0);
static_assert(offsetof(CompanyRecord, ticker) == 31);
static_assert(offsetof(CompanyRecord, industry) == 40);
static_assert(offsetof(CompanyRecord, tevrantRank) == 50);
static_assert(offsetof(CompanyRecord, safetyRank) == 52);
static_assert(offsetof(CompanyRecord, filler54) == 54);
static_assert(offsetof(CompanyRecord, storedPrice) == 56);
static_assert(offsetof(CompanyRecord, peTrailing) == 60);
static_assert(offsetof(CompanyRecord, relativePE) == 64);
static_assert(offsetof(CompanyRecord, beta) == 68);
static_assert(offsetof(CompanyRecord, highPrice52Week) == 72);
static_assert(offsetof(CompanyRecord, lowPrice52Week) == 76);
static_assert(offsetof(CompanyRecord, divdYield) == 80);
static_assert(offsetof(CompanyRecord, marketCap) == 84);
static_assert(offsetof(CompanyRecord, salesTrail12Mo) == 88);
static_assert(offsetof(CompanyRecord, netIncomeTrail12Mo) == 92);
static_assert(offsetof(CompanyRecord, indicatedAnnualDividend) == 96);
static_assert(offsetof(CompanyRecord, epsTrail12Mo) == 100);
static_assert(offsetof(CompanyRecord, earningsYieldTrail12Mo) == 104);
static_assert(offsetof(CompanyRecord, fiscalYearEndDate) == 108);
static_assert(offsetof(CompanyRecord, reportedAnnualSales) == 112);
static_assert(offsetof(CompanyRecord, grossIncome) == 116);
static_assert(offsetof(CompanyRecord, depreciation) == 120);
static_assert(offsetof(CompanyRecord, otherIncome) == 124);
static_assert(offsetof(CompanyRecord, incomeTaxRate) == 128);
static_assert(offsetof(CompanyRecord, netIncome) == 132);
static_assert(offsetof(CompanyRecord, cash) == 136);
static_assert(offsetof(CompanyRecord, accountsReceivable) == 140);
static_assert(offsetof(CompanyRecord, inventories) == 144);
static_assert(offsetof(CompanyRecord, otherCurrentAssets) == 148);
static_assert(offsetof(CompanyRecord, totalCurrentAssets) == 152);
static_assert(offsetof(CompanyRecord, netPlant) == 156);
static_assert(offsetof(CompanyRecord, totalAssets) == 160);
static_assert(offsetof(CompanyRecord, shortTermDebt) == 164);
static_assert(offsetof(CompanyRecord, accountsPayable) == 168);
static_assert(offsetof(CompanyRecord, otherCurrentLiabilities) == 172);
static_assert(offsetof(CompanyRecord, totalCurrentLiabilities) == 176);
static_assert(offsetof(CompanyRecord, deferredTaxes) == 180);
static_assert(offsetof(CompanyRecord, longTermDebt) == 184);
static_assert(offsetof(CompanyRecord, preferredEquity) == 188);
static_assert(offsetof(CompanyRecord, commonEquity) == 192);
static_assert(offsetof(CompanyRecord, shareholdersEquity) == 196);
static_assert(offsetof(CompanyRecord, commonSharesOutstanding) == 200);
static_assert(offsetof(CompanyRecord, totalCapital) == 204);
static_assert(offsetof(CompanyRecord, capitalSpending) == 208);
static_assert(offsetof(CompanyRecord, cashFlow) == 212);
static_assert(offsetof(CompanyRecord, freeCashFlow) == 216);
static_assert(offsetof(CompanyRecord, workingCapital) == 220);
static_assert(offsetof(CompanyRecord, avgBasicShares) == 224);
static_assert(offsetof(CompanyRecord, salesPerShare) == 228);
static_assert(offsetof(CompanyRecord, priceToSalesRatio) == 232);
static_assert(offsetof(CompanyRecord, avgAnnualPeRatio) == 236);
static_assert(offsetof(CompanyRecord, divdsDeclaredPerShare) == 240);
static_assert(offsetof(CompanyRecord, avgAnnualDividendYield) == 244);
static_assert(offsetof(CompanyRecord, bookValuePerShare) == 248);
static_assert(offsetof(CompanyRecord, priceToBookValueQtr) == 252);
static_assert(offsetof(CompanyRecord, priceToBookValue) == 256);
static_assert(offsetof(CompanyRecord, filler258) == 258);
static_assert(offsetof(CompanyRecord, cashFlowPerShare) == 260);
static_assert(offsetof(CompanyRecord, pctFcfToPriceLatestQtr) == 264);
static_assert(offsetof(CompanyRecord, filler266) == 266);
static_assert(offsetof(CompanyRecord, caplSpendingPerShare) == 268);
static_assert(offsetof(CompanyRecord, grossMargin) == 272);
static_assert(offsetof(CompanyRecord, pctSgaToGrossIncome) == 276);
static_assert(offsetof(CompanyRecord, pctSgaToSales) == 278);
static_assert(offsetof(CompanyRecord, operatingMargin) == 280);
static_assert(offsetof(CompanyRecord, netProfitMarginTrail12Mo) == 284);
static_assert(offsetof(CompanyRecord, profitMargin) == 288);
static_assert(offsetof(CompanyRecord, returnOnSales) == 292);
static_assert(offsetof(CompanyRecord, returnOnCommonEquity) == 296);
static_assert(offsetof(CompanyRecord, returnOnShareholdersEquity) == 298);
static_assert(offsetof(CompanyRecord, returnOnTotalAssets) == 300);
static_assert(offsetof(CompanyRecord, returnOnTotalCapital) == 302);
static_assert(offsetof(CompanyRecord, pctRetainedToCommonEquity) == 304);
static_assert(offsetof(CompanyRecord, filler306) == 306);
static_assert(offsetof(CompanyRecord, dividendPayout) == 308);
static_assert(offsetof(CompanyRecord, pctAllDivsToNetIncTrail12Mo) == 312);
static_assert(offsetof(CompanyRecord, filler314) == 314);
static_assert(offsetof(CompanyRecord, currentRatioLatestQtr) == 316);
static_assert(offsetof(CompanyRecord, quickRatioLatestQtr) == 320);
static_assert(offsetof(CompanyRecord, pctLtdToCapital) == 324);
static_assert(offsetof(CompanyRecord, pctLtdToCapitalLatestQtr) == 328);
static_assert(offsetof(CompanyRecord, pctDebtToCapitalLatestQtr) == 332);
static_assert(offsetof(CompanyRecord, pctShrEquityToTotalAssets) == 334);
static_assert(offsetof(CompanyRecord, pctCommonEquityToCapital) == 336);
static_assert(offsetof(CompanyRecord, roeLatestQtr) == 340);
static_assert(offsetof(CompanyRecord, pctEpsChgFromLastQtr) == 344);
static_assert(offsetof(CompanyRecord, pctEps12MonthChgLatestQtr) == 346);
static_assert(offsetof(CompanyRecord, salesGrowth5Year) == 348);
static_assert(offsetof(CompanyRecord, cashFlowGrowth5Year) == 352);
static_assert(offsetof(CompanyRecord, epsGrowth5Year) == 356);
static_assert(offsetof(CompanyRecord, dividendGrowth5Year) == 360);
static_assert(offsetof(CompanyRecord, bookValueGrowth5Year) == 364);
static_assert(offsetof(CompanyRecord, salesGrowth1Year) == 368);
static_assert(offsetof(CompanyRecord, cashFlowGrowth1Year) == 372);
static_assert(offsetof(CompanyRecord, epsGrowth1Year) == 376);
static_assert(offsetof(CompanyRecord, dividendGrowth1Year) == 380);
static_assert(offsetof(CompanyRecord, bookValueGrowth1Year) == 384);
static_assert(offsetof(CompanyRecord, quarterEndDate) == 388);
static_assert(offsetof(CompanyRecord, salesLatestQtr) == 392);
static_assert(offsetof(CompanyRecord, depreciationLatestQtr) == 396);
static_assert(offsetof(CompanyRecord, netIncomeLatestQtr) == 400);
static_assert(offsetof(CompanyRecord, eps10qLatestQtr) == 404);
static_assert(offsetof(CompanyRecord, bankSlLoansLatestQtr) == 408);
static_assert(offsetof(CompanyRecord, bankSlDepositsLatestQtr) == 412);
static_assert(offsetof(CompanyRecord, insurancePremiumsLatestQtr) == 416);
static_assert(offsetof(CompanyRecord, dividendLatestQtr) == 420);
static_assert(offsetof(CompanyRecord, inventoriesLatestQtr) == 424);
static_assert(offsetof(CompanyRecord, currentAssetsLatestQtr) == 428);
static_assert(offsetof(CompanyRecord, currAssetsPerShareLatestQtr) == 432);
static_assert(offsetof(CompanyRecord, currentLiabilitiesLatestQtr) == 436);
static_assert(offsetof(CompanyRecord, longTermDebtLatestQtr) == 440);
static_assert(offsetof(CompanyRecord, preferredEquityLatestQtr) == 444);
static_assert(offsetof(CompanyRecord, commonEquityLatestQtr) == 448);
static_assert(offsetof(CompanyRecord, shareholdersEquityLatestQtr) == 452);
static_assert(offsetof(CompanyRecord, commonSharesOutstgLatestQtr) == 456);
static_assert(offsetof(CompanyRecord, workingCapitalLatestQtr) == 460);
static_assert(offsetof(CompanyRecord, grossBillingsLatestQtr) == 464);
static_assert(offsetof(CompanyRecord, totalDepositsLatestQtr) == 468);
static_assert(offsetof(CompanyRecord, loans) == 472);
static_assert(offsetof(CompanyRecord, loanLossProvisions) == 476);
static_assert(offsetof(CompanyRecord, benefitsAndReserves) == 480);
static_assert(offsetof(CompanyRecord, fhlbAdvances) == 484);
static_assert(offsetof(CompanyRecord, netInterestIncome) == 488);
static_assert(offsetof(CompanyRecord, nonInterestIncome) == 492);
static_assert(offsetof(CompanyRecord, mortgageLoansPerShare) == 496);
static_assert(offsetof(CompanyRecord, savingsDepositsPerShare) == 500);
static_assert(offsetof(CompanyRecord, pctInterestIncome) == 504);
static_assert(offsetof(CompanyRecord, pctInterestCostToGrossIncome) == 506);
static_assert(offsetof(CompanyRecord, pctLoansToTotalAssets) == 508);
static_assert(offsetof(CompanyRecord, filler510) == 510);
static_assert(offsetof(CompanyRecord, premiums) == 512);
static_assert(offsetof(CompanyRecord, insuranceInForce) == 516);
static_assert(offsetof(CompanyRecord, investmentIncome) == 520);
static_assert(offsetof(CompanyRecord, totalPremiumsPerShare) == 524);
static_assert(offsetof(CompanyRecord, underwritingIncPerShare) == 528);
static_assert(offsetof(CompanyRecord, investmentIncPerShare) == 532);
static_assert(offsetof(CompanyRecord, pctExpenseToPremiumsWritten) == 536);
static_assert(offsetof(CompanyRecord, pctLossToPremiumsEarned) == 538);
static_assert(offsetof(CompanyRecord, pctCommissions) == 540);
static_assert(offsetof(CompanyRecord, pctInvestmentBanking) == 542);
static_assert(offsetof(CompanyRecord, pctPrincipalTransactions) == 544);
static_assert(offsetof(CompanyRecord, pctOtherRevenue) == 546);
static_assert(offsetof(CompanyRecord, numberOfStores) == 548);
static_assert(offsetof(CompanyRecord, inventoryTurnover) == 552);
static_assert(offsetof(CompanyRecord, totalReturn1W) == 556);
static_assert(offsetof(CompanyRecord, totalReturn4W) == 560);
static_assert(offsetof(CompanyRecord, totalReturn13W) == 564);
static_assert(offsetof(CompanyRecord, totalReturn26W) == 568);
static_assert(offsetof(CompanyRecord, totalReturnYTD) == 572);
static_assert(offsetof(CompanyRecord, totalReturn1Y) == 576);
static_assert(offsetof(CompanyRecord, totalReturn3Y) == 580);
static_assert(offsetof(CompanyRecord, totalReturn5Y) == 584);
static_assert(offsetof(CompanyRecord, totalReturn10Y) == 588);
static_assert(offsetof(CompanyRecord, annualReturns) == 592);
static_assert(offsetof(CompanyRecord, relativeStrength1Week) == 632);
static_assert(offsetof(CompanyRecord, relativeStrength1Month) == 634);
static_assert(offsetof(CompanyRecord, relativeStrength3Month) == 636);
static_assert(offsetof(CompanyRecord, filler638) == 638);
static_assert(offsetof(CompanyRecord, liquidityRatio) == 640);
static_assert(offsetof(CompanyRecord, shortInterest) == 644);
static_assert(offsetof(CompanyRecord, shortInterestRatio) == 648);
static_assert(offsetof(CompanyRecord, beta3Year) == 652);
static_assert(offsetof(CompanyRecord, beta5Year) == 656);
static_assert(offsetof(CompanyRecord, beta10Year) == 660);
static_assert(offsetof(CompanyRecord, stdDev3Year) == 664);
static_assert(offsetof(CompanyRecord, stdDev5Year) == 668);
static_assert(offsetof(CompanyRecord, stdDev10Year) == 672);
static_assert(offsetof(CompanyRecord, moneyFlow1D) == 676);
static_assert(offsetof(CompanyRecord, moneyFlow1W) == 680);
static_assert(offsetof(CompanyRecord, moneyFlow1M) == 684);
static_assert(offsetof(CompanyRecord, currentDividend) == 688);
static_assert(offsetof(CompanyRecord, currentEps) == 692);
static_assert(offsetof(CompanyRecord, currentPE) == 696);
static_assert(offsetof(CompanyRecord, pctCurrentYield) == 700);
static_assert(offsetof(CompanyRecord, filler702) == 702);
static_assert(offsetof(CompanyRecord, earningsPredictability) == 704);
static_assert(offsetof(CompanyRecord, financialStrength) == 708);
static_assert(offsetof(CompanyRecord, growthPersistence) == 714);
static_assert(offsetof(CompanyRecord, industryRank) == 716);
static_assert(offsetof(CompanyRecord, kolvaneRank) == 718);
static_assert(offsetof(CompanyRecord, priceStability) == 720);
static_assert(offsetof(CompanyRecord, technicalRank) == 722);
static_assert(offsetof(CompanyRecord, estPctEpsChgFiscalYear) == 724);
static_assert(offsetof(CompanyRecord, estPctEpsChg1QtrOut) == 726);
static_assert(offsetof(CompanyRecord, estPctEpsChg2QtrsOut) == 728);
static_assert(offsetof(CompanyRecord, filler730) == 730);
static_assert(offsetof(CompanyRecord, estEpsNextQuarter) == 732);
static_assert(offsetof(CompanyRecord, estEps2ndQtrOut) == 736);
static_assert(offsetof(CompanyRecord, estEps3rdQtrOut) == 740);
static_assert(offsetof(CompanyRecord, estEps4thQtrOut) == 744);
static_assert(offsetof(CompanyRecord, projPriceChange) == 748);
static_assert(offsetof(CompanyRecord, filler750) == 750);
static_assert(offsetof(CompanyRecord, projAnnualReturn) == 752);
static_assert(offsetof(CompanyRecord, projBookValueGrowth) == 756);
static_assert(offsetof(CompanyRecord, projDividendGrowth) == 760);
static_assert(offsetof(CompanyRecord, projEpsGrowth) == 764);
static_assert(offsetof(CompanyRecord, proj35YrRelativePe) == 768);
static_assert(offsetof(CompanyRecord, optionsListing) == 772);
static_assert(offsetof(CompanyRecord, pctInsiderHoldings) == 778);
static_assert(offsetof(CompanyRecord, pctInstitutionalHoldings) == 780);
static_assert(offsetof(CompanyRecord, currencyCodeFinancials) == 782);
static_assert(offsetof(CompanyRecord, currencyCodePrice) == 786);
static_assert(offsetof(CompanyRecord, domicileCode) == 790);
static_assert(offsetof(CompanyRecord, exchangeCode) == 793);
static_assert(offsetof(CompanyRecord, pageNumber) == 800);
static_assert(offsetof(CompanyRecord, sicCode) == 804);
static_assert(offsetof(CompanyRecord, supplementalPage) == 812);
static_assert(offsetof(CompanyRecord, industryName) == 816);
static_assert(offsetof(CompanyRecord, id) == 844);
static_assert(offsetof(CompanyRecord, epsLatestQtrEndDate) == 848);
static_assert(offsetof(CompanyRecord, epsLatestQtr) == 852);
static_assert(offsetof(CompanyRecord, eps1QtrAgo) == 856);
static_assert(offsetof(CompanyRecord, eps2QtrsAgo) == 860);
static_assert(offsetof(CompanyRecord, eps3QtrsAgo) == 864);
static_assert(offsetof(CompanyRecord, medianPE) == 868);
static_assert(offsetof(CompanyRecord, operatingIncome) == 872);
static_assert(offsetof(CompanyRecord, sgaExpenses) == 876);
static_assert(offsetof(CompanyRecord, incomeBeforeTaxes) == 880);
static_assert(offsetof(CompanyRecord, intangibles) == 884);
static_assert(offsetof(CompanyRecord, grossPlant) == 888);
static_assert(offsetof(CompanyRecord, accumulatedDepreciation) == 892);
static_assert(offsetof(CompanyRecord, basicEarnPerShare) == 896);
static_assert(offsetof(CompanyRecord, dilutedEarnPerShare) == 900);
static_assert(offsetof(CompanyRecord, estAnnualSales) == 904);
static_assert(offsetof(CompanyRecord, estOperatingMargin) == 908);
static_assert(offsetof(CompanyRecord, estDepreciation) == 912);
static_assert(offsetof(CompanyRecord, estNetBeforeTaxes) == 916);
static_assert(offsetof(CompanyRecord, estTaxRate) == 920);
static_assert(offsetof(CompanyRecord, estNetAfterTaxes) == 924);
static_assert(offsetof(CompanyRecord, estProfitMargin) == 928);
static_assert(offsetof(CompanyRecord, estSalesPerShare) == 932);
static_assert(offsetof(CompanyRecord, estCashFlowPerShare) == 936);
static_assert(offsetof(CompanyRecord, estEpsCurrentFiscalYear) == 940);
static_assert(offsetof(CompanyRecord, estDividendsPerShare) == 944);
static_assert(offsetof(CompanyRecord, estBookValuePerShare) == 948);
static_assert(offsetof(CompanyRecord, estLongTermDebt) == 952);
static_assert(offsetof(CompanyRecord, estShareholdersEquity) == 956);
static_assert(offsetof(CompanyRecord, estReturnOnTotalCapital) == 960);
static_assert(offsetof(CompanyRecord, estReturnOnShareholdersEquity) == 964);
static_assert(offsetof(CompanyRecord, proj35YrPe) == 968);
static_assert(offsetof(CompanyRecord, proj35YrEps) == 972);
static_assert(offsetof(CompanyRecord, proj35YrDividendYield) == 976);
static_assert(offsetof(CompanyRecord, bookValueGrowth10Year) == 980);
static_assert(offsetof(CompanyRecord, cashFlowGrowth10Year) == 984);
static_assert(offsetof(CompanyRecord, dividendGrowth10Year) == 988);
static_assert(offsetof(CompanyRecord, epsGrowth10Year) == 992);
static_assert(offsetof(CompanyRecord, salesGrowth10Year) == 996);
static_assert(offsetof(CompanyRecord, projCashFlowGrowthRate) == 1000);
static_assert(offsetof(CompanyRecord, projSalesGrowthRate) == 1004);
static_assert(offsetof(CompanyRecord, avgDilutedShares) == 1008);
static_assert(offsetof(CompanyRecord, returnOnTotalAssetsLatestQtr) == 1012);
static_assert(offsetof(CompanyRecord, expectedReportDate) == 1096);
static_assert(offsetof(CompanyRecord, estEpsNextFiscalYear) == 1100);
static_assert(offsetof(CompanyRecord, commentaryFlag) == 1104);
static_assert(offsetof(CompanyRecord, splitAdjustedFlag) == 1105);
static_assert(offsetof(CompanyRecord, rankChange1) == 1106);
static_assert(offsetof(CompanyRecord, rankChange2) == 1107);
static_assert(offsetof(CompanyRecord, newEarningsFlag) == 1108);
static_assert(offsetof(CompanyRecord, dividendDeclaredFlag) == 1109);
static_assert(offsetof(CompanyRecord, estimateByFlag) == 1110);
static_assert(offsetof(CompanyRecord, sp500Flag) == 1111);
static_assert(offsetof(CompanyRecord, dowAverageFlag) == 1112);
static_assert(offsetof(CompanyRecord, rankKindFlag) == 1113);
static_assert(offsetof(CompanyRecord, newsFlag) == 1114);
static_assert(offsetof(CompanyRecord, bargainFlag) == 1115);
static_assert(offsetof(CompanyRecord, reservedFlag) == 1116);
static_assert(offsetof(CompanyRecord, filler1117) == 1117);
static_assert(offsetof(CompanyRecord, passing) == 1118);
static_assert(offsetof(CompanyRecord, chartListFlag) == 1120);
static_assert(offsetof(CompanyRecord, commentaryFileNo) == 1122);
static_assert(offsetof(CompanyRecord, included) == 1124);
static_assert(offsetof(CompanyRecord, filler1126) == 1126);
static_assert(offsetof(CompanyRecord, reserved) == 1128);
static_assert(offsetof(CompanyRecord, avgTradingVolumeLast2Weeks) == 1132);
static_assert(offsetof(CompanyRecord, avgTradingVolumeLastMonth) == 1136);
static_assert(offsetof(CompanyRecord, avgTradingVolumeLast3Months) == 1140);
static_assert(offsetof(CompanyRecord, avgTradingVolumeLast6Months) == 1144);
static_assert(offsetof(CompanyRecord, avgTradingVolumeLastYear) == 1148);
static_assert(offsetof(CompanyRecord, priceChange1D) == 1152);
static_assert(offsetof(CompanyRecord, intradayHighRef) == 1156);
static_assert(offsetof(CompanyRecord, intradayLowRef) == 1160);
static_assert(offsetof(CompanyRecord, volumeLastTradingDay) == 1164);
static_assert(offsetof(CompanyRecord, lastPrice) == 1168);
static_assert(offsetof(CompanyRecord, lastTradeTime) == 1172);
static_assert(offsetof(CompanyRecord, lastChangePercent) == 1176);
static_assert(offsetof(CompanyRecord, lastChange) == 1180);
static_assert(offsetof(CompanyRecord, lastVolume) == 1184);
static_assert(offsetof(CompanyRecord, cik) == 1188);
static_assert(offsetof(CompanyRecord, userValues) == 1016);
static_assert(offsetof(CompanyRecord, exchange) == 793);
static_assert(offsetof(CompanyRecord, estimateSource) == 1110);
static_assert(offsetof(CompanyRecord, fullCoverage) == 1113);
static_assert(std::is_trivially_copyable_v<CompanyRecord>);

constexpr int kCompanyRecordSize = 1192;
constexpr int kUserValueCount = 20;

// A 32-bit time counts as "no date" when it is 0 or falls in the local year 1969 or
// 1970: the publisher writes 0 for no date, and 0 lies in 1969 west of Greenwich.
bool IsNoDate(int32_t time);

// Copies a record field by field: text fields as NUL-terminated strings (the
// destination keeps its bytes after the copied NUL), every number, time and flag by
// value. The destination keeps its own intraday reference prices and fillers.
void CopyCompanyRecord(CompanyRecord* destination, const CompanyRecord* source);

// The record copier as the report pages and pickers use it: construct one on the
// stack and copy. It holds nothing.
class CCopyStruct {
public:
    virtual ~CCopyStruct() = default;
    void CopyCompanyRecord(CompanyRecord* destination, const CompanyRecord* source) const
    {
        ::CopyCompanyRecord(destination, source);
    }
};
