/*
 * Ties each indicator id to its names, default settings, calculation, line titles and drawing in a
 * chart pane. RegisterIndicatorBuilders hooks the builders into SyncDisplay; Build then sets
 * defaults or asks the user, depending on the mode, and hands over to ComputePane, which takes the
 * values from Compute and writes them into the graph's groups with titles from HeaderText.
 * Settings travel in the pane's numbered parameter slots, whose meaning the defaults, the
 * calculation and the titles have to share. The dialogs are replaceable hooks kept in function
 * statics, next to a one-shot flag that skips the settings sheet.
 */
#include "indicators/core/IndicatorCatalog.h"

#include "chart/core/CTechDoc.h"
#include "chart/core/ChartHost.h"
#include "chart/core/PriceSeriesPlot.h"
#include "indicators/core/CIndicatorCalculator.h"
#include "indicators/core/IndicatorPages.h"
#include "platform/core/Missing.h"

#include <algorithm>
#include <utility>

namespace indicators {

namespace {

using K = BuilderKind;

// The MACD signal line's length.
constexpr int MacdTriggerPeriods = 9;

// The rows must stay in id order without gaps, because FindIndicator uses the id's distance from
// the first one as the index: 37011 is row 11. A new row also needs the id range in indicatorid
// widened and a case in Compute and HeaderText. The last column steers a new pane: Dialog opens
// the settings sheet, Chooser asks for a second security, and the other kinds are drawn without a
// question.
const std::vector<IndicatorInfo> kCatalog = {
    {37000, "Accumulation Swing Index", "Accumulation Swing Index", "Accumulation Swing Index", "Accumulation Swing Index", "CASI", K::Dialog},
    {37001, "Accumulation/Distribution", "Accumulation/Distribution", "Accumulation/Distribution", "Accumulation/Distribution", "CAD", K::Direct},
    {37002, "ADX", "ADX", "Average Directional Movement Index", "Average Directional Movement Index", "CADX", K::Dialog},
    {37003, "ADXR", "ADXR", "Average Directional Movement Index Rating", "Average Directional Movement Index Rating", "CADXR", K::Dialog},
    {37004, "Average True Range", "Average True Range", "Average True Range", "Average True Range", "CATR", K::Dialog},
    {37005, "Bollinger Bands", "Bollinger Bands", "Bollinger Bands", "Bollinger Bands", "CBollinger", K::Dialog},
    {37006, "Chaikin Accumulation/Distribution Oscillator", "Chaikin Accumulation/Distribution Oscillator", "Chaikin A/D Oscillator", "Chaikin A/D Oscillator", "CCHA", K::Direct},
    {37007, "Chaikin Money Flow", "Chaikin Money Flow", "Chaikin Money Flow", "Chaikin Money Flow", "CCMF", K::Dialog},
    {37008, "Chaikin Volatility", "Chaikin Volatility", "Chaikin Volatility", "Chaikin Volatility", "CCVOL", K::Dialog},
    {37009, "Chande Momentum Oscillator", "Chande Momentum Oscillator", "Chande Momentum Oscillator", "Chande Momentum Oscillator", "CCMO", K::Dialog},
    {37010, "Commodity Channel Index", "Commodity Channel Index", "Commodity Channel Index", "Commodity Channel Index", "CCCI", K::Dialog},
    {37011, "Commodity Selection Index", "Commodity Selection Index", "Commodity Selection Index", "Commodity Selection Index", "CCSI", K::Dialog},
    {37012, "Correlation", "Correlation", "Correlation", "Correlation", "CCOR", K::Chooser},
    {37013, "DEMA", "DEMA", "DEMA", "DEMA", "CDEM", K::Dialog},
    {37014, "Demand Index", "Demand Index", "Demand Index", "Demand Index", "CDI", K::Direct},
    {37015, "Detrended Price Oscillator", "Detrended Price Oscillator", "Detrended Price Oscillator", "Detrended Price Oscillator", "CDPO", K::Dialog},
    {37016, "DX", "DX", "Directional Movement Index", "Directional Movement Index", "CDX", K::Dialog},
    {37017, "Dynamic Momentum Index", "Dynamic Momentum Index", "Dynamic Momentum Index", "Dynamic Momentum Index", "CDMI", K::Direct},
    {37018, "Ease of Movement", "Ease of Movement", "Ease of Movement", "Ease of Movement", "CEOM", K::Dialog},
    {37019, "Envelope", "Envelope", "Envelope", "Envelopes", "CEnvelopes", K::Dialog},
    {37020, "Forecast Oscillator", "Forecast Oscillator", "Forecast Oscillator", "Forecast Oscillator", "CFO", K::Dialog},
    {37021, "Index...", "Index", "Index", "Index", "CIndx", K::Chooser},
    {37022, "", "Insider Trading", "Insider Trading", "Insider", "CInsider", K::Direct},
    {37023, "Keltner Channels", "Keltner Channels", "Keltner Channels", "Keltner Channels", "CKeltner", K::Direct},
    {37024, "Klinger Oscillator", "Klinger Oscillator", "Klinger Oscillator", "Klinger Oscillator", "CKO", K::Fixed},
    {37025, "MACD", "MACD", "MACD", "Moving Average Convergence/Divergence (MACD)", "CMACD", K::Direct},
    {37026, "Market Facilitation Index", "Market Facilitation Index", "Market Facilitation Index", "Market Facilitation Index", "CMFAC", K::Direct},
    {37027, "Mass Index", "Mass Index", "Mass Index", "Mass Index", "CMASS", K::Dialog},
    {37028, "Median", "Median", "Median", "Median", "CMED", K::Direct},
    {37029, "- DI", "Minus DI", "Minus Directional Movement", "Minus Directional Movement", "CMDI", K::Dialog},
    {37030, "Momentum", "Momentum", "Momentum", "Momentum", "CMomentum", K::Dialog},
    {37031, "Money Flow Index", "Money Flow Index", "Money Flow Index", "Money Flow Index", "CMFI", K::Dialog},
    {37032, "Moving Average", "Moving Average", "Moving Average", "Moving Average", "CMovingAverage", K::Dialog},
    {37033, "Negative Volume Index", "Negative Volume Index", "Negative Volume Index", "Negative Volume Index", "CNVI", K::Direct},
    {37034, "On Balance Volume", "On Balance Volume", "On Balance Volume", "On Balanced Volume", "COBV", K::Direct},
    {37035, "+ DI", "Plus DI", "Plus Directional Movement", "Plus Directional Movement", "CPDI", K::Dialog},
    {37036, "Positive Volume Index", "Positive Volume Index", "Positive Volume Index", "Positive Volume Index", "CPVI", K::Direct},
    {37037, "Price Oscillator", "Price Oscillator", "Price Oscillator", "Price Oscillator", "CPOSC", K::Dialog},
    {37038, "Price Performance", "Price Performance", "Price Performance", "Price Performance", "CPrice", K::Chooser},
    {37039, "Price Rate-of-Change", "Price Rate-of-Change", "Price ROC", "Price ROC", "CPROC", K::Dialog},
    {37040, "Price Volume Trend", "Price Volume Trend", "Price Volume Trend", "Price and Volume Trend", "CPVT", K::Direct},
    {37041, "Projection Bands", "Projection Bands", "Projection Bands", "Projection Bands", "CPB", K::Dialog},
    {37042, "Projection Oscillator", "Projection Oscillator", "Projection Oscillator", "Projection Oscillator", "CPBO", K::Dialog},
    {37043, "QStick", "QStick", "Quick Stick", "Qstick", "CQST", K::Dialog},
    {37044, "Random Walk Index", "Random Walk Index", "Random Walk Index", "Random Walk Index", "CRWI", K::Dialog},
    {37045, "", "Rank Changes", "Rank Change", "Marrowby Tevrant Rank", "CTRank", K::Direct},
    {37046, "Regression Oscillator", "Regression Oscillator", "Regression Oscillator", "Regression Oscillator", "CREG", K::Dialog},
    {37047, "Relative Momentum Index", "Relative Momentum Index", "Relative Momentum Index", "Relative Momentum Index", "CRMI", K::Dialog},
    {37048, "Relative Strength Comparison", "Relative Strength Comparison", "Relative Strength Comparison", "Relative Strength Comparison", "CRSC", K::Chooser},
    {37049, "Relative Strength Index", "Relative Strength Index", "Relative Strength Index", "Relative Strength Index", "CRSI", K::Dialog},
    {37050, "Relative Volatility Index", "Relative Volatility Index", "Relative Volatility", "Relative Volatility Index", "CRVI", K::Dialog},
    {37051, "r-Square", "r-Square", "r-Square", "r-Square", "CRSQ", K::Dialog},
    {37052, "Security...", "Security", "", "", "CSec", K::Chooser},
    {37053, "Spread", "Spread", "Spread", "Spread", "CSPR", K::Chooser},
    {37054, "Standard Deviation", "Standard Deviation", "Standard Deviation", "Standard Deviation", "CSTD", K::Dialog},
    {37055, "Standard Error", "Standard Error", "Standard Error", "Standard Error", "CSTE", K::Dialog},
    {37056, "Standard Error Bands", "Standard Error Bands", "Standard Error Bands", "Standard Error Bands", "CSTEB", K::Dialog},
    {37057, "STARC Bands", "STARC Bands", "STARC Bands", "STARC Bands", "CStarc", K::Direct},
    {37058, "Stochastic Momentum Index", "Stochastic Momentum Index", "Stochastic Momentum Index", "Stochastic Momentum Index", "CSMI", K::Dialog},
    {37059, "Stochastic Oscillator", "Stochastic Oscillator", "Stochastic Oscillator", "Stochastic Oscillator", "CLANE", K::Dialog},
    {37060, "Swing Index", "Swing Index", "Swing Index", "Swing Index", "CSI", K::Dialog},
    {37061, "TEMA", "TEMA", "TEMA", "TEMA", "CTEM", K::Dialog},
    {37062, "Time Series Forecast", "Time Series Forecast", "Time Series Forecast", "Time Series Forecast", "CTSF", K::Dialog},
    {37063, "TRIX", "TRIX", "TRIX", "TRIX", "CTRIX", K::Dialog},
    {37064, "Typical Price", "Typical Price", "Typical Price", "Typical Price", "CTYP", K::Direct},
    {37065, "Ultimate Oscillator", "Ultimate Oscillator", "Ultimate Oscillator", "Ultimate Oscillator", "CULT", K::Dialog},
    {37066, "Vertical Horizontal Filter", "Vertical Horizontal Filter", "Vertical Horizontal Filter", "Vertical Horizontal Filter", "CVHF", K::Dialog},
    {37067, "Volume", "Volume", "Volume", "Volume", "CVolume", K::Direct},
    {37068, "Volume Oscillator", "Volume Oscillator", "Volume Oscillator", "Volume Oscillator", "CVOSC", K::Dialog},
    {37069, "Volume Rate-of-Change", "Volume Rate-of-Change", "Volume ROC", "Volume ROC", "CVROC", K::Dialog},
    {37070, "Weighted Close", "Weighted Close", "Weighted Close", "Weighted Close", "CWC", K::Direct},
    {37071, "William's %R", "William's %R", "William's % R", "William's % R", "CWR", K::Dialog},
    {37072, "William's Accumulation/Distribution", "William's Accumulation/Distribution", "William's A/D", "William's A/D", "CWACC", K::Direct},
    {37073, "Zig Zag", "Zig Zag", "Zig Zag", "Zig Zag", "CZIG", K::Dialog},
    {37074, "Runs Test", "Runs Test", "Runs Test", "Runs Test", "CRUNS", K::Dialog},
    {37075, "Von Neumann Ratio", "Von Neumann Ratio", "Von Neumann Ratio", "Von Neumann Ratio", "CVON", K::Dialog},
};

// Reference lines a new pane starts with.
std::vector<double> NewPaneReferenceLines(int id)
{
    // Only ApplyNewPaneDefaults asks for these, so a recompute does not overwrite reference lines
    // that were changed later. An id that is not listed starts without any.
    switch (id) {
    case 37000: case 37003: case 37004: case 37007: case 37008: case 37009: case 37012: case 37013:
    case 37015: case 37018: case 37020: case 37037: case 37039: case 37043: case 37051: case 37054:
    case 37055: case 37058: case 37060: case 37061: case 37068: case 37072:
        return {0.0};
    case 37010: return {0.0, 100.0, -100.0};
    case 37017: return {30.0, 70.0};
    case 37030: case 37038: case 37048: return {100.0};
    case 37031: case 37059: return {80.0, 20.0};
    case 37047: case 37049: return {70.0, 30.0};
    case 37050: case 37065: return {50.0};
    case 37071: return {-20.0, -80.0};
    default: return {};
    }
}

// Codes without a case of their own read the close. The pointer leads into the document itself, so
// it must not be kept beyond a change of the document's series.
const std::vector<double>* BaseSeries(const CTechDoc& doc, int base)
{
    switch (base) {
    case BaseOpen: return &doc.m_pOpen;
    case BaseHigh: return &doc.m_pHigh;
    case BaseLow: return &doc.m_pLow;
    case BaseVolume: return &doc.m_pVolume;
    case BaseSecond: return &doc.m_pSecondClose;
    default: return &doc.m_pClose;
    }
}

using Lines = std::vector<std::vector<double>>;

// Missing bars are passed through unscaled; multiplied, the marker would no longer compare equal
// to MISSING_DOUBLE and would be drawn as a price.
std::vector<double> Scaled(const std::vector<double>& x, double factor)
{
    std::vector<double> out(x);
    for (double& v : out)
        if (v != MISSING_DOUBLE)
            v *= factor;
    return out;
}

// Lines moved right (positive) or left by the page's horizontal shift, in bars.
Lines Shifted(CIndicatorCalculator& calc, Lines lines, int bars)
{
    // Each line is replaced by its shifted copy; a shift of 0 skips the work and returns the lines
    // as they came.
    if (bars != 0)
        for (std::vector<double>& line : lines)
            line = *calc.ShiftSeries(&line, bars);
    return lines;
}

// The value series of each line of the pane's indicator.
Lines Compute(SyncDisplay& pane, CTechDoc& doc)
{
    // The calculator lives only as long as this call. Each case therefore copies the series it
    // points to into the returned lines, which own their values.
    CIndicatorCalculator calc(&doc);
    // Slots shared by many indicators: 2 is the number of periods, 5 the price the line is built
    // on and 6 the averaging method. ApplyNewPaneDefaults fills the same slots and HeaderText
    // prints them, so a change of meaning has to be made in all three places.
    const int p = pane.m_nParams[2];
    const int method = pane.m_nParams[6];
    const std::vector<double>* x = BaseSeries(doc, pane.m_nParams[5]);
    // A null result becomes one empty line and not an empty set of lines; ComputePane then still
    // succeeds and draws a line of nulls.
    auto one = [](const std::vector<double>* s) { return Lines{s ? *s : std::vector<double>{}}; };
    switch (pane.m_nIndicatorId) {
    case 37000: return one(calc.CalcAccumulationSwingIndex(pane.m_dParam2));
    case 37001: return one(calc.CalcAccumulationDistribution());
    case 37002: return one(calc.CalcADX(p));
    case 37003: return one(calc.CalcADXR(p));
    case 37004: return one(calc.CalcAverageTrueRange(p));
    case 37005: {
        // The order of the lines is the order of the pane's groups, here upper band, average,
        // lower band. The average uses the same price, length and method as the bands around it.
        Lines l;
        l.push_back(*calc.CalcBollingerBandUpper(x, p, method, pane.m_dParam0));
        l.push_back(*calc.CalcMovingAverage(x, p, method));
        l.push_back(*calc.CalcBollingerBandLower(x, p, method, pane.m_dParam0));
        return Shifted(calc, std::move(l), pane.m_nParams[1]);
    }
    case 37006: return one(calc.CalcChaikinOscillator());
    case 37007: return one(calc.CalcChaikinMoneyFlow(p));
    case 37008: return one(calc.CalcChaikinVolatility(p, pane.m_nParams[8]));
    case 37009: return one(calc.CalcChandeMomentum(x, p));
    case 37010: return one(calc.CalcCommodityChannelIndex(p));
    case 37011: return one(calc.CalcCommoditySelectionIndex(p, pane.m_dParam3, pane.m_dParam4, pane.m_dParam5));
    case 37012: return one(calc.CalcCorrelation(x, p, pane.m_nParams[7], method));
    case 37013: return one(calc.CalcDEMA(x, p));
    case 37014: return one(calc.CalcDemandIndex());
    case 37015: return one(calc.CalcDetrendedPriceOscillator(p));
    case 37016: return one(calc.CalcDX(p));
    case 37017: return one(calc.CalcDynamicMomentumIndex());
    case 37018: return one(calc.CalcEaseOfMovement(p, double(pane.m_nParam10), method));
    case 37019: {
        const std::vector<double> average = *calc.CalcMovingAverage(x, p, method);
        // The slot holds a percentage: 5 gives the factors 1.05 and 0.95, so an average of 200
        // gets lines at 210 and 190. The bar shift is applied to both lines afterwards.
        const double shift = pane.m_nParams[0] / 100.0;
        return Shifted(calc, Lines{Scaled(average, 1.0 + shift), Scaled(average, 1.0 - shift)}, pane.m_nParams[1]);
    }
    case 37020: return one(calc.CalcForecastOscillator(x, p));
    case 37021: case 37052: return one(calc.CalcAddedSeries());
    case 37022: return one(calc.CalcInsiderTrading());
    case 37023: {
        Lines l;
        l.push_back(*calc.CalcKeltnerBandUpper());
        l.push_back(*calc.CalcKeltnerBandLower());
        return l;
    }
    case 37024: case 37025: {
        Lines l = one(pane.m_nIndicatorId == 37024 ? calc.CalcKlingerOscillator() : calc.CalcMACD());
        // With the trigger shown there are two lines, otherwise one. The number of groups a pane
        // needs can therefore change between two recomputes, which ComputePane has to cope with.
        const TriggerValues trigger = TriggerOf(pane);
        if (trigger.shown) {
            const std::vector<double> copy = l[0];
            // The MACD trigger is the usual 9-bar signal line whatever the Trigger page says.
            const int periods = pane.m_nIndicatorId == 37025 ? MacdTriggerPeriods : trigger.periods;
            l.push_back(*calc.CalcMovingAverage(&copy, periods, MaExponential));
        }
        return l;
    }
    case 37026: return one(calc.CalcMarketFacilitationIndex());
    case 37027: return one(calc.CalcMassIndex(p));
    case 37028: return one(calc.CalcMedianPrice());
    case 37029: return one(calc.CalcMinusDI(p));
    case 37030: return one(calc.CalcMomentum(p));
    case 37031: return one(calc.CalcMoneyFlowIndex(p));
    case 37032: {
        // The average is shifted in time first and then scaled by the percentage in slot 0; 0
        // percent gives the factor 1 and leaves the values as they are.
        std::vector<double> average = *calc.CalcMovingAverage(x, p, method);
        if (pane.m_nParams[1] != 0)
            average = *calc.ShiftSeries(&average, pane.m_nParams[1]);
        return Lines{Scaled(average, 1.0 + pane.m_nParams[0] / 100.0)};
    }
    case 37033: return one(calc.CalcNegativeVolumeIndex());
    case 37034: return one(calc.CalcOnBalanceVolume());
    case 37035: return one(calc.CalcPlusDI(p));
    case 37036: return one(calc.CalcPositiveVolumeIndex());
    case 37037: return one(calc.CalcPriceOscillator(pane.m_nParams[3], pane.m_nParams[4], method));
    case 37038: return one(calc.CalcPricePerformance());
    case 37039: return one(calc.CalcPriceROC(p));
    case 37040: return one(calc.CalcPriceVolumeTrend());
    case 37041: {
        Lines l;
        l.push_back(*calc.CalcProjectionBandUpper(p));
        l.push_back(*calc.CalcProjectionBandLower(p));
        return l;
    }
    case 37042: return one(calc.CalcProjectionOscillator(p));
    case 37043: return one(calc.CalcQstick(p));
    case 37044: return one(calc.CalcRandomWalkIndex(p));
    case 37045: return one(calc.CalcTevrantRankChanges());
    case 37046: return one(calc.CalcRegressionOscillator(x, p, pane.m_nParams[7], method));
    case 37047: return one(calc.CalcRelativeMomentumIndex(x, p, pane.m_nParams4[4]));
    case 37048: return one(calc.CalcRelativeStrengthComparison());
    case 37049: return one(calc.CalcRSI(p));
    case 37050: return one(calc.CalcRelativeVolatilityIndex(p));
    case 37051: return one(calc.CalcRSquare(x, p));
    case 37053: return one(calc.CalcSpread());
    case 37054: return one(calc.CalcStandardDeviation(x, p));
    case 37055: return one(calc.CalcStandardError(x, p));
    case 37056: {
        Lines l;
        l.push_back(*calc.CalcStandardErrorBandUpper(x, p, pane.m_dParam0));
        // The middle line is exponential whatever averaging method the pane holds in slot 6.
        l.push_back(*calc.CalcMovingAverage(x, p, MaExponential));
        l.push_back(*calc.CalcStandardErrorBandLower(x, p, pane.m_dParam0));
        return l;
    }
    case 37057: {
        Lines l;
        l.push_back(*calc.CalcStarcBandUpper());
        l.push_back(*calc.CalcStarcBandLower());
        return l;
    }
    case 37058: {
        // The first line uses two smoothing lengths and the second averages the first over a third
        // one. HeaderText names them %K and %D from the same three slots.
        const std::vector<double> k = *calc.CalcStochasticMomentumIndex(pane.m_nParams2[0], pane.m_nParams2[1]);
        const std::vector<double> d = *calc.CalcMovingAverage(&k, pane.m_nParams2[2], method);
        return Lines{k, d};
    }
    case 37059: {
        const std::vector<double> raw = *calc.CalcStochasticK(pane.m_nParams2[0]);
        // Slot 3 picks the form. At 0, the value of a new pane, the raw %K is drawn together with
        // its average over slot 2, and slot 1 is not used.
        if (pane.m_nParams2[3] == 0)
            return Lines{raw, *calc.CalcMovingAverage(&raw, pane.m_nParams2[2], method)};
        // Slow: %K is the raw %K averaged over the %D periods, %D that slow %K averaged over
        // the slow periods, both by the page's method.
        const std::vector<double> k = *calc.CalcMovingAverage(&raw, pane.m_nParams2[2], method);
        return Lines{k, *calc.CalcMovingAverage(&k, pane.m_nParams2[1], method)};
    }
    case 37060: return one(calc.CalcSwingIndex(pane.m_dParam2));
    case 37061: return one(calc.CalcTEMA(x, p));
    case 37062: return one(calc.CalcTimeSeriesForecast(x, p));
    case 37063: return one(calc.CalcTRIX(p));
    case 37064: return one(calc.CalcTypicalPrice());
    case 37065: return one(calc.CalcUltimateOscillator(pane.m_nParams4[1], pane.m_nParams4[2], pane.m_nParams4[3]));
    case 37066: return one(calc.CalcVerticalHorizontalFilter(p));
    // Volume has a builder of its own that does not come through Build, so this case serves a
    // direct call of ComputePane.
    case 37067: return Lines{doc.m_pVolume};
    case 37068: return one(calc.CalcVolumeOscillator(pane.m_nParams[3], pane.m_nParams[4], method));
    case 37069: return one(calc.CalcVolumeROC(p));
    case 37070: return one(calc.CalcWeightedClose());
    case 37071: return one(calc.CalcWilliamsPercentR(p));
    case 37072: return one(calc.CalcWilliamsAccumulationDistribution());
    // m_dParam1 is the minimum move, and a nonzero m_nParams4[0] makes CalcZigZag read it as
    // points instead of percent.
    case 37073: return one(calc.CalcZigZag(x, pane.m_dParam1, pane.m_nParams4[0]));
    case 37074: return one(calc.CalcRunsTest(p));
    case 37075: return one(calc.CalcVonNeumannRatio(p));
    // An unknown id gives no lines at all, on which ComputePane gives up before it touches a
    // group.
    default: return {};
    }
}

// The printf-style header of a line, filled with the pane's parameters.
QString Format(const char* format, std::initializer_list<int> args)
{
    // Knows only %d and %%. Any other percent sign is copied as it stands, which is why a header
    // may hold a plain %K. With 20 and 20, "%d/%d period %%K" becomes "20/20 period %K"; a %d with
    // no number left prints nothing.
    QString out;
    auto it = args.begin();
    for (const char* c = format; *c; ++c) {
        if (c[0] == '%' && c[1] == '%') {
            out += QLatin1Char('%');
            ++c;
        } else if (c[0] == '%' && c[1] == 'd') {
            out += it != args.end() ? QString::number(*it++) : QString();
            ++c;
        } else {
            out += QLatin1Char(*c);
        }
    }
    return out;
}

// A negative index or one past the end reads as missing, so the marking code can walk over all
// bars of a group even if a series is shorter.
double At(const std::vector<double>& series, int i)
{
    return i >= 0 && size_t(i) < series.size() ? series[size_t(i)] : MISSING_DOUBLE;
}

// Sets the height of the marker and its look together; a missing height empties the bar instead,
// so no marker is drawn at the value of the missing marker.
void Mark(chart::DataGroup& group, int i, double value, chart::MarkerShape shape, QColor color)
{
    if (value == MISSING_DOUBLE) {
        group.SetNull(i);
        return;
    }
    group.SetValue(i, value);
    group.SetItemStyle(i, chart::ItemStyle{color, 1, shape});
}

// Insider purchases: a cyan upward triangle under the bar (93 % of its close); sales: a
// magenta downward triangle over it (105 % of its high).
void MarkInsiderTrades(chart::DataGroup& group, const std::vector<double>& codes, const CTechDoc& doc)
{
    // The group already holds the raw codes 1 and -1 as values when this runs. Each bar is
    // therefore either given a price height or set to null; a bar left out would stay plotted at
    // its code. With a close of 100 a purchase stands at 93.
    for (int i = 0; i < group.Count(); ++i) {
        const double x = At(codes, i);
        const double close = At(doc.m_pClose, i);
        const double high = At(doc.m_pHigh, i);
        if (x == 1.0 && close != MISSING_DOUBLE)
            Mark(group, i, close * 0.93, chart::MarkerShape::TriangleUp, QColor(0, 255, 255));
        else if (x == -1.0 && high != MISSING_DOUBLE)
            Mark(group, i, high * 1.05, chart::MarkerShape::TriangleDown, QColor(255, 0, 255));
        else
            group.SetNull(i);
    }
}

// Rank changes: a better (lower) rank is a blue upward triangle under the bar, a worse
// one a red downward triangle over it, a change to code 6 a red X over it; an unchanged
// rank and bars without one show nothing.
void MarkRankChanges(chart::DataGroup& group, const std::vector<double>& codes, const CTechDoc& doc)
{
    // A bar without a rank reads as 0, which stands for no rank in the comparisons below.
    auto code = [&](int i) {
        const double v = At(codes, i);
        return v == MISSING_DOUBLE ? 0 : int(v);
    };
    // Starting from bar 0 itself means that bar is compared with its own rank and shows nothing.
    int previous = code(0);
    for (int i = 0; i < group.Count(); ++i) {
        const int current = code(i);
        const double close = At(doc.m_pClose, i);
        if (current <= 0 || close == MISSING_DOUBLE) {
            group.SetNull(i);
            continue;
        }
        // Has to come first: a change from 2 to 6 is also a rise in rank and would otherwise get
        // the downward triangle. In the row none, 3, 3, 2, 6, 6 the first 3 gets an upward
        // triangle because no rank came before it, the 2 another, the first 6 the cross, and the
        // repeated ranks nothing.
        if (current == 6 && previous != 6)
            Mark(group, i, close * 1.05, chart::MarkerShape::Cross, QColor(255, 0, 0));
        else if (current < previous || previous == 0)
            Mark(group, i, close * 0.93, chart::MarkerShape::TriangleUp, QColor(0, 0, 255));
        else if (current > previous)
            Mark(group, i, close * 1.05, chart::MarkerShape::TriangleDown, QColor(255, 0, 0));
        else
            group.SetNull(i);
        // Bars left out above do not get here, so a gap keeps the last known rank for the
        // comparison: 3, gap, 3 shows no marker.
        previous = current;
    }
}

// Follows the kind in the catalog, so a new Chooser row is loaded by ComputePane without further
// changes. Unknown ids need none.
bool NeedsSecondSecurity(int id)
{
    const IndicatorInfo* info = FindIndicator(id);
    return info && info->kind == BuilderKind::Chooser;
}

// Asks for the pane's second security; false when the user cancelled or chose nothing.
bool ChooseSecondSecurity(SyncDisplay& pane)
{
    if (!ChooseSecurity())
        return true;  // no chooser (no windows): the pane keeps what it has
    const int32_t id = ChooseSecurity()(pane);
    // Returns before anything is stored, so a cancelled choice leaves the old security and its
    // records in place.
    if (id <= 0)
        return false;
    pane.m_nSecondId = id;
    // Without this ComputePane would line up the records of the previous security again instead of
    // loading the new one.
    pane.m_bSecondLoaded = false;
    return true;
}

// The builder behind nearly all catalog rows. Silent recomputes with the settings as they are,
// Edit asks first and recomputes into the same groups, and New sets defaults, asks and appends new
// groups. The result tells whether the pane stands and not whether something was drawn: what
// ComputePane returns is not looked at, and cancelling an edit is still true. Only an unknown id
// or a cancelled new pane gives false.
bool Build(SyncDisplay& pane, SyncDisplay::BuildMode mode)
{
    const IndicatorInfo* info = FindIndicator(pane.m_nIndicatorId);
    if (!info)
        return false;
    switch (mode) {
    case SyncDisplay::BuildMode::Silent:
        // Into the pane's own groups, with its own settings.
        ComputePane(pane, pane.m_bReuseGroup);
        return true;
    case SyncDisplay::BuildMode::Edit:
        // Index asks again which index to show; cancelling leaves the pane as it is.
        if (pane.m_nIndicatorId == 37021 && !ChooseSecondSecurity(pane))
            return true;
        // The second argument tells the sheet that the pane already exists; Build passes false for
        // a new one. Without an installed sheet the edit goes straight on to the recompute.
        if (Sheet() && !Sheet()(pane, true)) {
            if (pane.m_nIndicatorId == 37021)
                ComputePane(pane, true);  // the new index is shown all the same
            return true;
        }
        ComputePane(pane, true);
        return true;
    case SyncDisplay::BuildMode::New:
        break;
    }
    // Comes before the questions below, so that the sheet opens with the default values and the
    // user's entries are not overwritten.
    ApplyNewPaneDefaults(pane);
    // Reading the flag also clears it, even if the user cancels further down, so it does not carry
    // over to another pane.
    const bool defaults = std::exchange(UseDefaultsForNextPane(), false);
    if (info->kind == BuilderKind::Chooser && !ChooseSecondSecurity(pane))
        return false;  // cancelled, or a choice that matched nothing
    // Correlation is a Chooser but has settings too, so it gets the sheet after the security has
    // been chosen. The other Chooser rows go straight to drawing.
    const bool showSheet = !defaults && (info->kind == BuilderKind::Dialog || pane.m_nIndicatorId == 37012);
    if (showSheet && Sheet() && !Sheet()(pane, false))
        return false;
    // Passing false gives the pane groups of its own behind the existing ones, even if its group
    // numbers still hold old values.
    ComputePane(pane, false);
    // A Security pane names its security in the first slot's legend list.
    if (pane.m_nIndicatorId == 37052)
        if (CTechDoc* doc = pane.Doc())
            doc->m_pPaneSlots[0].legends.append(pane.m_strSecondName.trimmed() + QLatin1Char(' '));
    return true;
}

} // namespace

// line is the position in the result of Compute. It matters only for the trigger lines and the two
// stochastic indicators; the other panes give each of their lines the same text, so the bands of a
// Bollinger pane share one title.
QString HeaderText(const SyncDisplay& pane, int line)
{
    const int p = pane.m_nParams[2];
    const int* k = pane.m_nParams2;
    switch (pane.m_nIndicatorId) {
    case 37000: return QStringLiteral("Accumulation Swing Index");
    case 37001: return QStringLiteral("Accumulation/Distribution");
    case 37002: return Format("%d Period ADX", {p});
    case 37003: return Format("%d Period ADXR", {p});
    case 37004: return Format(" %d Period Average True Range", {p});
    case 37005: return Format(" %d Period Bollinger Band", {p});
    case 37006: return QStringLiteral("Chaikin Accumulation/Distribution");
    case 37007: return Format(" %d Period Chaikin Money Flow", {p});
    case 37008: return Format(" %d Chaikin Volatility", {p});
    case 37009: return Format(" %d Period Chande Momentum Oscillator", {p});
    case 37010: return Format(" %d Period Commodity Channel Index", {p});
    case 37011: return Format(" %d Period Commodity Selection Index", {p});
    case 37012: return Format(" %d Period Correlation", {p});
    case 37013: return Format(" %d Period DEMA", {p});
    case 37014: return QStringLiteral("Demand Index");
    case 37015: return Format(" %d Period Detrended Price Oscillator", {p});
    case 37016: return Format("%d Period DX", {p});
    case 37017: return QStringLiteral("Dynamic Momentum Index");
    case 37018: return Format(" %d Period Ease of Movement", {p});
    case 37019: return Format(" %d Period Envelope", {p});
    case 37020: return Format(" %d Period Forecast Oscillator", {p});
    case 37021: return QStringLiteral("Index");
    case 37022: return QStringLiteral("Insider Trading");
    case 37023: return QStringLiteral("Keltner Band");
    // The second title is asked for only when Compute returned a trigger line.
    case 37024: return line == 0 ? QStringLiteral("Klinger Oscillator") : Format("%d Period Trigger", {p});
    case 37025: return line == 0 ? QStringLiteral("MACD 12/26") : Format("%d Period Trigger", {MacdTriggerPeriods});
    case 37026: return QStringLiteral("Market Facilitation Index");
    case 37027: return Format(" %d Period Mass Index", {p});
    case 37028: return QStringLiteral("Median");
    case 37029: return Format("%d Period -DI", {p});
    case 37030: return Format(" %d Period Momentum", {p});
    case 37031: return Format(" %d Period Money Flow Index", {p});
    case 37032: return Format(" %d Period Moving Average", {p});
    case 37033: return QStringLiteral("Negative Volume Index");
    case 37034: return QStringLiteral("On Balance Volume");
    case 37035: return Format("%d Period +DI", {p});
    case 37036: return QStringLiteral("Positive Volume Index");
    // Prints slot 4 before slot 3, so a new pane with 25 and 1 in these slots reads "1/25".
    case 37037: return Format(" %d/%d Price Oscillator", {pane.m_nParams[4], pane.m_nParams[3]});
    case 37038: return pane.m_strSecondName;
    case 37039: return Format(" %d Period Price ROC", {p});
    case 37040: return QStringLiteral("Price/Volume Trend");
    case 37041: return Format(" %d Period Projection Band", {p});
    case 37042: return Format("%d Period Projection Oscillator", {p});
    case 37043: return Format(" %d Period Qstick", {p});
    case 37044: return Format(" %d Period Random Walk Index", {p});
    case 37045: return QStringLiteral("Tevrant Rank");
    case 37046: return Format(" %d Period Regression Oscillator", {p});
    case 37047: return Format(" %d Period Relative Moementum Index", {p});
    case 37048: return QStringLiteral("Relative Strength Comparison");
    case 37049: return Format(" %d Period RSI", {p});
    case 37050: return Format(" %d Period Relative Volatility Index", {p});
    case 37051: return Format(" %d Period r-Square", {p});
    // Left empty here; Build appends the security's name to the legends of the first pane slot
    // when the pane is new.
    case 37052: return QString();
    case 37053: return QStringLiteral("Spread");
    case 37054: return Format(" %d Period Standard Deviation", {p});
    case 37055: return Format(" %d Period Standard Error", {p});
    case 37056: return Format(" %d Period Standard Error Band", {p});
    case 37057: return QStringLiteral("STARC Band");
    case 37058: return line == 0 ? Format("%d/%d period %%K", {k[0], k[1]}) : Format("%d period %%D", {k[2]});
    case 37059:
        if (k[3] == 0)
            return line == 0 ? Format("%d Period %K (Fast)", {k[0]}) : Format("%d Period %D (Fast)", {k[2]});
        // The slow form shows the lengths of the two averagings, slot 2 for %K and slot 1 for %D,
        // and not the lookback in slot 0 that the fast form prints. These are the slots Compute
        // averages over.
        return line == 0 ? Format("%d Period %K (Slow)", {k[2]}) : Format("%d Period %D (Slow)", {k[1]});
    case 37060: return QStringLiteral("Swing Index");
    case 37061: return Format(" %d Period TEMA", {p});
    case 37062: return Format(" %d Period Time Series Forecast", {p});
    case 37063: return Format(" %d Period TRIX", {p});
    case 37064: return QStringLiteral("Typical Price");
    case 37065: return Format(" %d/%d/%d Period Ultimate Oscillator", {pane.m_nParams4[1], pane.m_nParams4[2], pane.m_nParams4[3]});
    case 37066: return Format(" %d Period Vertical Horizontal Filter", {p});
    case 37067: return QStringLiteral("Volume");
    case 37068: return Format(" %d/%d Volume Oscillator", {pane.m_nParams[4], pane.m_nParams[3]});
    case 37069: return Format(" %d Period Volume ROC", {p});
    case 37070: return QStringLiteral("Weighted Close");
    case 37071: return Format(" %d Period William's %% R", {p});
    case 37072: return QStringLiteral("William's Accumulation/Distribution");
    // The number is the minimum move the line turns at.
    case 37073: return Format(" %d Period ZIG", {int(pane.m_dParam1)});
    case 37074: return Format(" %d Period Runs Test", {p});
    case 37075: return Format(" %d Period Von Nuemann Ratio", {p});
    default: return QString();
    }
}

const std::vector<IndicatorInfo>& Catalog()
{
    return kCatalog;
}

// Returns a pointer into the table, valid for the rest of the program, or null for an id outside
// the range. The bounds check protects the index only while First and Last are the ids of the
// first and last row, so both have to follow when rows are added.
const IndicatorInfo* FindIndicator(int id)
{
    if (id < indicatorid::First || id > indicatorid::Last)
        return nullptr;
    return &kCatalog[size_t(id - indicatorid::First)];
}

// Gives an empty string for an unknown id, so callers need no check of their own.
QString DisplayName(int id)
{
    const IndicatorInfo* info = FindIndicator(id);
    return info ? QString::fromLatin1(info->displayName) : QString();
}

// Overwrites colors, line styles, reference lines and the common slots without looking at what
// they held, so it belongs to new panes only; run on an existing pane it would throw away the
// user's settings.
void ApplyNewPaneDefaults(SyncDisplay& pane)
{
    const int id = pane.m_nIndicatorId;
    pane.m_crLineColor = RGBRef(255, 0, 0);
    pane.m_nLineStyle = 2;
    pane.m_nLineWeight = 1;
    pane.m_crRefLineColor = RGBRef(0, 0, 255);
    pane.m_nRefLineStyle = 0;
    pane.m_nRefLineWeight = 1;
    pane.m_refValues = NewPaneReferenceLines(id);

    int* n = pane.m_nParams;
    // Common values first, which the switch then overrides where an indicator needs others. An id
    // without a case, such as the Mass Index, keeps 25 periods, the close and the exponential
    // method, while a moving average ends up with 200 periods.
    n[2] = 25;
    n[5] = BaseClose;
    n[6] = MaExponential;
    switch (id) {
    case 37000: case 37060: pane.m_dParam2 = 3.0; break;
    case 37002: case 37003: case 37016: case 37029: case 37035: n[2] = 14; break;
    case 37005:
        // A new band starts on the close with a simple average, the usual definition.
        n[0] = 0; n[1] = 0; n[2] = 20; n[5] = BaseClose; n[6] = MaSimple; pane.m_dParam0 = 2.0;
        break;
    case 37008: n[2] = 10; n[8] = 10; break;
    // Move value, margin and commission for CalcCommoditySelectionIndex, which turns them into a
    // factor of 100 / sqrt(3000) / 170, about 0.0107.
    case 37011: n[2] = 14; pane.m_dParam3 = 1.0; pane.m_dParam4 = 3000.0; pane.m_dParam5 = 20.0; break;
    case 37012: case 37046: n[7] = 0; n[6] = 0; break;
    // The divisor scales the volume in CalcEaseOfMovement, so a volume of 20000 counts as 2. At 0
    // the indicator would have no values.
    case 37018: n[2] = 14; pane.m_nParam10 = 10000; break;
    case 37019: n[2] = 200; n[1] = 0; n[0] = 5; break;
    case 37020: n[2] = 25; break;
    case 37024: case 37025: {
        // No trigger line until the user asks for one on the Trigger page (3 periods).
        SetTrigger(pane, TriggerValues{});
        break;
    }
    case 37032: n[2] = 200; n[1] = 0; n[0] = 0; break;
    case 37037: case 37068: n[3] = 25; n[4] = 1; break;
    case 37047: n[2] = 20; pane.m_nParams4[4] = 5; break;
    case 37056: pane.m_dParam0 = 2.0; break;
    case 37058:  // the lookback is kept with the pane; the index smooths over the two lengths only
        pane.m_nParams2[0] = 20; pane.m_nParams2[1] = 20; pane.m_nParams2[2] = 3; pane.m_nParams2[3] = 2; break;
    // Opens in the fast form with 14 bars for %K and 3 for %D. Slot 1 is filled as well, so that
    // switching to the slow form finds a usable length.
    case 37059: pane.m_nParams2[0] = 14; pane.m_nParams2[1] = 3; pane.m_nParams2[2] = 3; pane.m_nParams2[3] = 0; break;
    case 37065: pane.m_nParams4[1] = 7; pane.m_nParams4[2] = 14; pane.m_nParams4[3] = 28; break;
    // The 1 selects points, so a new Zig Zag turns at moves of 5 price points and not of 5
    // percent.
    case 37073: pane.m_dParam1 = 5.0; pane.m_nParams4[0] = 1; break;
    default: break;
    }
}

// Recomputes a pane from its settings and writes the result into the graph. The steps depend on
// their order: the second security has to be lined up before Compute reads it, the number of lines
// decides which groups the pane gets, and the old group numbers are needed to empty what it gives
// up. reuse keeps the pane's groups where possible; without it a new block is appended. Returns
// false when there is no document, graph, catalog entry, bar or line, and then leaves the groups
// untouched.
bool ComputePane(SyncDisplay& pane, bool reuse)
{
    CTechDoc* doc = pane.Doc();
    chart::Graph* graph = pane.Graph();
    const IndicatorInfo* info = FindIndicator(pane.m_nIndicatorId);
    if (!doc || !graph || !info || doc->BarCount() == 0)
        return false;
    if (NeedsSecondSecurity(pane.m_nIndicatorId) && pane.m_nSecondId > 0) {
        // Each pane keeps the records of its own second security, loaded once; a recompute
        // lines them up again, since another pane may have put its own in the document.
        if (!pane.m_bSecondLoaded) {
            // Marked first: a recompute that comes while the load runs (the window keeps
            // painting) does not start another one.
            pane.m_bSecondLoaded = true;
            // The records are kept in the pane only when the load succeeds. After a failure the
            // loaded flag stays set, so later recomputes do not try again until another security
            // is chosen, which clears it.
            if (doc->AddData(pane.m_nSecondId))
                pane.m_secondRecords = doc->SecondSource();
            else
                doc->SetSecondRecords(pane.m_secondRecords);  // nothing came: no other pane's closes
        } else {
            doc->SetSecondRecords(pane.m_secondRecords);
        }
    }
    // Compute reads the document's series, including the second security that was just lined up,
    // so it cannot move above that block.
    const Lines lines = Compute(pane, *doc);
    if (lines.empty())
        return false;
    const int wanted = int(lines.size());
    // The pane counts as holding groups only if its block starts at 4 or later and is not
    // reversed; groups 6 to 7 make 2. Anything else counts as none and leads to a new block.
    const int held = pane.firstGroup >= 4 && pane.lastGroup >= pane.firstGroup ? pane.lastGroup - pane.firstGroup + 1 : 0;
    // Placing the pane overwrites its group numbers, and the clean-up below still needs the old
    // ones.
    const int oldFirst = pane.firstGroup;
    const int oldLast = pane.lastGroup;
    if (!reuse || held == 0) {
        // Appends at the end of the graph but not below 4, even if the graph has fewer groups so
        // far.
        pane.firstGroup = std::max(4, graph->GroupCount());
    } else if (wanted > held && pane.lastGroup + 1 < graph->GroupCount()) {
        // A further line (a trigger switched on) that does not fit behind the pane's
        // groups: the pane moves to a block of its own at the end.
        pane.firstGroup = graph->GroupCount();
    }
    // Both bounds are inclusive. A pane in group 5 that gains a second line stays at 5 to 6 if 5
    // is the last of 6 groups. With 9 groups it moves to 9 to 10, and group 5 is emptied below.
    pane.lastGroup = pane.firstGroup + wanted - 1;
    // Groups the pane no longer draws (a trigger switched off, a moved block) are emptied,
    // so that nothing lists their old values.
    if (reuse && held > 0) {
        // Goes over the old block and skips what still belongs to the pane: shrinking from 5 to 6
        // down to 5 alone empties group 6. The groups are emptied and not removed, so the group
        // numbers held by other panes stay right.
        for (int g = oldFirst; g <= oldLast; ++g) {
            if (g >= pane.firstGroup && g <= pane.lastGroup)
                continue;
            if (g < graph->GroupCount()) {
                chart::DataGroup& stale = graph->Group(g);
                stale.Clear();
                stale.legend.clear();
            }
        }
    }
    const int count = doc->BarCount();
    const bool macd = pane.m_nIndicatorId == 37025;
    const TriggerValues trigger = TriggerOf(pane);
    for (int l = 0; l < wanted; ++l) {
        chart::DataGroup& group = graph->Group(pane.firstGroup + l);
        group.Clear();
        group.Resize(count);
        const std::vector<double>& values = lines[size_t(l)];
        // For these two indicators the second line is the trigger, which takes its color, width
        // and pen from the Trigger page instead of the pane's own line settings.
        const bool triggerLine = l == 1 && (macd || pane.m_nIndicatorId == 37024);
        for (int i = 0; i < count; ++i) {
            const size_t k = size_t(i);
            // A line shorter than the document is filled up with missing bars, so the group still
            // has one entry per bar.
            const double v = k < values.size() ? values[k] : MISSING_DOUBLE;
            // The finite test also keeps infinities and NaN, which a calculation may produce, out
            // of the graph; such bars become null like missing ones.
            if (v != MISSING_DOUBLE && std::isfinite(v)) {
                group.SetValue(i, v);
                // The MACD line is green above zero and red at or below it.
                if (macd && l == 0)
                    group.SetItemStyle(i, chart::ItemStyle{v > 0.0 ? QColor(0, 255, 0) : QColor(255, 0, 0), std::max(1, pane.m_nLineWeight)});
            } else {
                group.SetNull(i);
            }
            // The date is attached whether or not the bar has a value, so null bars have their
            // label too.
            if (k < doc->m_pDates.size())
                group.SetAnnotation(i, CTechDoc::DateLabel(doc->m_pDates[k]));
        }
        group.legend = HeaderText(pane, l);
        if (triggerLine) {
            group.style.color = ToQColor(trigger.color);
            // A weight of 0 or less is drawn as 1, which keeps the line visible.
            group.style.width = std::max(1, trigger.weight);
            group.style.pen = IndicatorPenStyle(trigger.style);
        } else {
            group.style.color = ToQColor(pane.m_crLineColor);
            group.style.width = std::max(1, pane.m_nLineWeight);
            group.style.pen = IndicatorPenStyle(pane.m_nLineStyle);
        }
    }
    // Set on each run and then replaced for the marker panes and MACD, so the type always follows
    // the indicator the pane holds now.
    pane.graphType = chart::GraphType::Line;
    // The loop above has stored the raw trade or rank codes as if they were prices. The marking
    // functions replace them with heights near the bars, reading the codes from lines[0], which
    // the graph does not touch.
    if (pane.m_nIndicatorId == 37022 || pane.m_nIndicatorId == 37045) {
        chart::DataGroup& group = graph->Group(pane.firstGroup);
        if (pane.m_nIndicatorId == 37022)
            MarkInsiderTrades(group, lines[0], *doc);
        else
            MarkRankChanges(group, lines[0], *doc);
        pane.graphType = chart::GraphType::Markers;
    }
    // MACD is drawn as bars from zero, like the volume pane.
    if (macd)
        pane.graphType = chart::GraphType::Histogram;
    pane.graphTypeCode = 0;
    // A pane without a view is filled all the same and only not redrawn. The zoom range is applied
    // first, so that the redraw already uses it.
    if (pane.m_pView) {
        pane.m_pView->ApplyZoomRange(&pane);
        pane.m_pView->RedrawChart();
    }
    return true;
}

// Returned by reference so that the application can install its settings sheet by assignment.
// Until then the runner is empty, and calling an empty one would throw, so callers test it first
// and treat an empty one as accepted.
SheetRunner& Sheet()
{
    static SheetRunner runner;
    return runner;
}

// Installed in the same way as the sheet. The chooser returns the id of the chosen security, and 0
// or less means nothing was chosen. While it is empty, Chooser panes are built with the security
// they already have.
SecurityChooser& ChooseSecurity()
{
    static SecurityChooser chooser;
    return chooser;
}

// Set to true just before a pane is created to take the defaults without showing the sheet. Build
// clears it when it creates the pane, so it has to be set again for each one. A Chooser pane still
// asks for its security.
bool& UseDefaultsForNextPane()
{
    static bool once = false;
    return once;
}

// Has to run before a pane of these indicators is built. It walks kCatalog, which is filled during
// static initialisation, so it must not be called from a static initialiser in another source
// file, where the table might still be empty.
void RegisterIndicatorBuilders()
{
    for (const IndicatorInfo& info : kCatalog)
        if (info.id != indicatorid::Volume)
            SyncDisplay::RegisterBuilder(info.id, &Build);
    // Volume keeps its own plot; its sheet edits the look and the reference lines.
    SyncDisplay::RegisterBuilder(indicatorid::Volume, [](SyncDisplay& pane, SyncDisplay::BuildMode mode) {
        // Cancelling returns true without applying anything, so the pane stays as it was. As in
        // Build, a missing sheet counts as accepted.
        if (mode == SyncDisplay::BuildMode::Edit && Sheet() && !Sheet()(pane, true))
            return true;
        // The second argument is true only for a new pane; edits and silent rebuilds pass false.
        VolumeApply(pane, mode == SyncDisplay::BuildMode::New);
        return true;
    });
    // Lets SyncDisplay look up a pane's name without knowing the catalog; an id outside the table
    // gives an empty name.
    SyncDisplay::DisplayNameOf() = [](const SyncDisplay& pane) { return DisplayName(pane.m_nIndicatorId); };
}

} // namespace indicators
