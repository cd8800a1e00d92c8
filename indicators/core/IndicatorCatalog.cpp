#include "indicators/core/IndicatorCatalog.h"

#include "chart/core/CTechDoc.h"
#include "chart/core/ChartHost.h"
#include "indicators/core/CIndicatorCalculator.h"
#include "platform/core/Missing.h"

#include <algorithm>

namespace indicators {

namespace {

using K = BuilderKind;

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
    switch (id) {
    case 37000: case 37003: case 37004: case 37007: case 37008: case 37009: case 37012: case 37013:
    case 37015: case 37018: case 37020: case 37037: case 37039: case 37043: case 37054: case 37058:
    case 37072:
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

std::vector<double> Scaled(const std::vector<double>& x, double factor)
{
    std::vector<double> out(x);
    for (double& v : out)
        if (v != MISSING_DOUBLE)
            v *= factor;
    return out;
}

// The value series of each line of the pane's indicator.
Lines Compute(SyncDisplay& pane, CTechDoc& doc)
{
    CIndicatorCalculator calc(&doc);
    const int p = pane.m_nParams[2];
    const int method = pane.m_nParams[6];
    const std::vector<double>* x = BaseSeries(doc, pane.m_nParams[5]);
    auto one = [](const std::vector<double>* s) { return Lines{s ? *s : std::vector<double>{}}; };
    switch (pane.m_nIndicatorId) {
    case 37000: return one(calc.CalcAccumulationSwingIndex(pane.m_dParam2));
    case 37001: return one(calc.CalcAccumulationDistribution());
    case 37002: return one(calc.CalcADX(p));
    case 37003: return one(calc.CalcADXR(p));
    case 37004: return one(calc.CalcAverageTrueRange(p));
    case 37005: {
        Lines l;
        l.push_back(*calc.CalcBollingerBandUpper(x, p, method, pane.m_dParam0));
        l.push_back(*calc.CalcMovingAverage(x, p, method));
        l.push_back(*calc.CalcBollingerBandLower(x, p, method, pane.m_dParam0));
        return l;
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
        const double shift = pane.m_nParams[0] / 100.0;
        return Lines{Scaled(average, 1.0 + shift), Scaled(average, 1.0 - shift)};
    }
    case 37020: return one(calc.CalcForecastOscillator(x, p));
    case 37021: case 37052: return Lines{doc.m_pSecondClose};
    case 37022: return one(calc.CalcInsiderTrading());
    case 37023: {
        Lines l;
        l.push_back(*calc.CalcKeltnerBandUpper());
        l.push_back(*calc.CalcKeltnerBandLower());
        return l;
    }
    case 37024: return one(calc.CalcKlingerOscillator());
    case 37025: return one(calc.CalcMACD());
    case 37026: return one(calc.CalcMarketFacilitationIndex());
    case 37027: return one(calc.CalcMassIndex(p));
    case 37028: return one(calc.CalcMedianPrice());
    case 37029: return one(calc.CalcMinusDI(p));
    case 37030: return one(calc.CalcMomentum(p));
    case 37031: return one(calc.CalcMoneyFlowIndex(p));
    case 37032: {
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
        l.push_back(*calc.CalcTimeSeriesForecast(x, p));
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
        const std::vector<double> k = *calc.CalcStochasticMomentumIndex(pane.m_nParams2[0], pane.m_nParams2[1]);
        const std::vector<double> d = *calc.CalcMovingAverage(&k, pane.m_nParams2[2], method);
        return Lines{k, d};
    }
    case 37059: {
        std::vector<double> k = *calc.CalcStochasticK(pane.m_nParams2[0]);
        if (pane.m_nParams2[3] == 1)
            k = *calc.CalcMovingAverage(&k, pane.m_nParams2[1], MaSimple);
        const std::vector<double> d = *calc.CalcMovingAverage(&k, pane.m_nParams2[2], method);
        return Lines{k, d};
    }
    case 37060: return one(calc.CalcSwingIndex(pane.m_dParam2));
    case 37061: return one(calc.CalcTEMA(x, p));
    case 37062: return one(calc.CalcTimeSeriesForecast(x, p));
    case 37063: return one(calc.CalcTRIX(p));
    case 37064: return one(calc.CalcTypicalPrice());
    case 37065: return one(calc.CalcUltimateOscillator(pane.m_nParams4[1], pane.m_nParams4[2], pane.m_nParams4[3]));
    case 37066: return one(calc.CalcVerticalHorizontalFilter(p));
    case 37067: return Lines{doc.m_pVolume};
    case 37068: return one(calc.CalcVolumeOscillator(pane.m_nParams[3], pane.m_nParams[4], method));
    case 37069: return one(calc.CalcVolumeROC(p));
    case 37070: return one(calc.CalcWeightedClose());
    case 37071: return one(calc.CalcWilliamsPercentR(p));
    case 37072: return one(calc.CalcWilliamsAccumulationDistribution());
    case 37073: return one(calc.CalcZigZag(x, int(pane.m_dParam1), pane.m_nParams4[0]));
    case 37074: return one(calc.CalcRunsTest(p));
    case 37075: return one(calc.CalcVonNeumannRatio(p));
    default: return {};
    }
}

bool NeedsSecondSecurity(int id)
{
    const IndicatorInfo* info = FindIndicator(id);
    return info && info->kind == BuilderKind::Chooser;
}

bool Build(SyncDisplay& pane, SyncDisplay::BuildMode mode)
{
    const IndicatorInfo* info = FindIndicator(pane.m_nIndicatorId);
    if (!info)
        return false;
    switch (mode) {
    case SyncDisplay::BuildMode::Silent:
        return ComputePane(pane, pane.m_bReuseGroup) || true;
    case SyncDisplay::BuildMode::Edit:
        if (info->kind == BuilderKind::Chooser && pane.m_nIndicatorId == 37021 && ChooseSecurity()) {
            const int32_t id = ChooseSecurity()(pane);
            if (id <= 0)
                return true;
            pane.m_nSecondId = id;
        }
        if (info->kind != BuilderKind::Fixed && Sheet() && !Sheet()(pane, true))
            return true;
        ComputePane(pane, true);
        return true;
    case SyncDisplay::BuildMode::New:
        break;
    }
    ApplyNewPaneDefaults(pane);
    if (info->kind == BuilderKind::Chooser && ChooseSecurity()) {
        const int32_t id = ChooseSecurity()(pane);
        if (id <= 0)
            return false;  // cancelled, or a choice that matched nothing
        pane.m_nSecondId = id;
    }
    const bool showSheet = info->kind == BuilderKind::Dialog || pane.m_nIndicatorId == 37012;
    if (showSheet && Sheet() && !Sheet()(pane, false))
        return false;
    ComputePane(pane, false);
    return true;
}

} // namespace

const std::vector<IndicatorInfo>& Catalog()
{
    return kCatalog;
}

const IndicatorInfo* FindIndicator(int id)
{
    if (id < indicatorid::First || id > indicatorid::Last)
        return nullptr;
    return &kCatalog[size_t(id - indicatorid::First)];
}

int LineCount(int id)
{
    switch (id) {
    case 37005: case 37056: return 3;
    case 37019: case 37023: case 37041: case 37057: case 37058: case 37059: return 2;
    default: return FindIndicator(id) ? 1 : 0;
    }
}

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
    case 37011: n[2] = 14; pane.m_dParam3 = 1.0; pane.m_dParam4 = 3000.0; pane.m_dParam5 = 20.0; break;
    case 37012: case 37046: n[7] = 0; n[6] = 0; break;
    case 37018: n[2] = 14; pane.m_nParam10 = 10000; break;
    case 37019: n[2] = 200; n[1] = 0; n[0] = 5; break;
    case 37020: case 37024: case 37025: n[2] = 25; pane.m_nParams3[4] = 0; break;
    case 37032: n[2] = 200; n[1] = 0; n[0] = 0; break;
    case 37037: case 37068: n[3] = 25; n[4] = 1; break;
    case 37047: n[2] = 20; pane.m_nParams4[4] = 5; break;
    case 37056: pane.m_dParam0 = 2.0; break;
    case 37058: pane.m_nParams2[0] = 20; pane.m_nParams2[1] = 20; pane.m_nParams2[2] = 3; break;
    case 37059: pane.m_nParams2[0] = 14; pane.m_nParams2[1] = 3; pane.m_nParams2[2] = 3; pane.m_nParams2[3] = 0; break;
    case 37065: pane.m_nParams4[1] = 7; pane.m_nParams4[2] = 14; pane.m_nParams4[3] = 28; break;
    case 37073: pane.m_dParam1 = 5.0; pane.m_nParams4[0] = 1; break;
    default: break;
    }
    if (id == 37024)
        n[2] = 3;  // the trigger's periods
}

bool ComputePane(SyncDisplay& pane, bool reuse)
{
    CTechDoc* doc = pane.Doc();
    chart::Graph* graph = pane.Graph();
    const IndicatorInfo* info = FindIndicator(pane.m_nIndicatorId);
    if (!doc || !graph || !info || doc->BarCount() == 0)
        return false;
    if (NeedsSecondSecurity(pane.m_nIndicatorId) && pane.m_nSecondId > 0) {
        // Each pane keeps its own second security: load it before computing, keeping the
        // window's own periodicity.
        const int periodicity = doc->m_nPeriodicity;
        doc->AddData(pane.m_nSecondId);
        doc->BuildBars(periodicity);
        doc->m_nPeriodicity = periodicity;
    }
    const Lines lines = Compute(pane, *doc);
    if (lines.empty())
        return false;
    const int wanted = int(lines.size());
    const bool fits = reuse && pane.firstGroup >= 4 && pane.lastGroup - pane.firstGroup + 1 == wanted;
    if (!fits) {
        pane.firstGroup = std::max(4, graph->GroupCount());
        pane.lastGroup = pane.firstGroup + wanted - 1;
    }
    const int count = doc->BarCount();
    const QString legend = QString::fromLatin1(info->displayName);
    for (int l = 0; l < wanted; ++l) {
        chart::DataGroup& group = graph->Group(pane.firstGroup + l);
        group.Clear();
        group.Resize(count);
        const std::vector<double>& values = lines[size_t(l)];
        for (int i = 0; i < count; ++i) {
            const size_t k = size_t(i);
            const double v = k < values.size() ? values[k] : MISSING_DOUBLE;
            if (v != MISSING_DOUBLE && std::isfinite(v))
                group.SetValue(i, v);
            else
                group.SetNull(i);
            if (k < doc->m_pDates.size())
                group.SetAnnotation(i, CTechDoc::DateLabel(doc->m_pDates[k]));
        }
        group.legend = legend;
        group.style.color = ToQColor(pane.m_crLineColor);
        group.style.width = std::max(1, pane.m_nLineWeight);
        group.style.pen = IndicatorPenStyle(pane.m_nLineStyle);
    }
    pane.graphType = chart::GraphType::Line;
    pane.graphTypeCode = 0;
    if (pane.m_pView) {
        pane.m_pView->ApplyZoomRange(&pane);
        pane.m_pView->RedrawChart();
    }
    return true;
}

SheetRunner& Sheet()
{
    static SheetRunner runner;
    return runner;
}

SecurityChooser& ChooseSecurity()
{
    static SecurityChooser chooser;
    return chooser;
}

void RegisterIndicatorBuilders()
{
    for (const IndicatorInfo& info : kCatalog)
        if (info.id != indicatorid::Volume)
            SyncDisplay::RegisterBuilder(info.id, &Build);
}

} // namespace indicators
