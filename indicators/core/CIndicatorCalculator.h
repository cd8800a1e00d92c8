#pragma once
// Computes the value series of every technical indicator from the per-bar series of one
// chart document. A sheet creates a calculator on the document, calls one Calc… method
// (or several in turn, reading each result before the next call) and deletes it.
//
// Conventions shared by every method:
// - a series holds one element per bar of the current periodicity, index 0 the oldest;
// - MISSING_VALUE (-9999.0) marks a missing input and a bar without a result;
// - a window that holds a missing input gives a missing result, and a missing input never
//   enters a sum or a running total: a recursion skips that bar and carries its state;
// - a zero divisor gives a missing result;
// - a look-back that would reach before bar 0 or past the last bar gives a missing result;
// - every method writes its result into the calculator's one result series and returns it;
//   the series stays valid until the calculator is deleted and the next call overwrites it.
//   A method either sizes the result to its own length or grows it as it writes; growth
//   never shortens an earlier, longer result.
#include "chart/core/CTechDoc.h"

#include <vector>

// Moving-average method codes of the indicator pages' method lists.
enum MovingAverageMethod : int {
    MaExponential = 0,
    MaSimple = 1,
    MaTriangular = 2,
    MaVariable = 3,
    MaWeighted = 4,
};

class CIndicatorCalculator {
public:
    using Series = std::vector<double>;

    explicit CIndicatorCalculator(CTechDoc* doc);
    virtual ~CIndicatorCalculator();
    CIndicatorCalculator(const CIndicatorCalculator&) = delete;
    CIndicatorCalculator& operator=(const CIndicatorCalculator&) = delete;

    Series* Result() { return &m_pResult; }

    // --- building blocks ---
    Series* CalcMovingAverage(const Series* x, int n, int method);
    Series* ShiftSeries(const Series* x, int k);
    Series* CalcRateOfChange(const Series* x, int n);
    Series* CalcStandardDeviation(const Series* x, int n);
    Series* CalcStandardError(const Series* x, int n);
    Series* CalcRegressionOscillator(const Series* x, int n, int k, int method);
    Series* CalcAverageTrueRange(int n);

    // --- directional movement and trend ---
    Series* CalcPlusDI(int n);
    Series* CalcMinusDI(int n);
    Series* CalcDX(int n);
    Series* CalcADX(int n);
    Series* CalcADXR(int n);
    Series* CalcCommoditySelectionIndex(int n, double moveValue, double margin, double commission);
    Series* CalcVerticalHorizontalFilter(int n);
    Series* CalcMassIndex(int n);
    Series* CalcZigZag(const Series* x, double minimumMove, int points);

    // --- momentum oscillators ---
    Series* CalcMomentum(int n);
    Series* CalcPriceROC(int n);
    Series* CalcRSI(int n);
    Series* CalcRelativeMomentumIndex(const Series* x, int n, int m);
    Series* CalcDynamicMomentumIndex();
    Series* CalcChandeMomentum(const Series* x, int n);
    Series* CalcRelativeVolatilityIndex(int n);
    Series* CalcStochasticK(int n);
    Series* CalcStochasticMomentumIndex(int a, int b);
    Series* CalcWilliamsPercentR(int n);
    Series* CalcUltimateOscillator(int a, int b, int c);
    Series* CalcCommodityChannelIndex(int n);

    // --- moving-average oscillators and swing indices ---
    Series* CalcDetrendedPriceOscillator(int n);
    Series* CalcPriceOscillator(int a, int b, int method);
    Series* CalcMACD();
    Series* CalcTRIX(int n);
    Series* CalcDEMA(const Series* x, int n);
    Series* CalcTEMA(const Series* x, int n);
    Series* CalcQstick(int n);
    Series* CalcSwingIndex(double limitMove);
    Series* CalcAccumulationSwingIndex(double limitMove);

    // --- volume ---
    Series* CalcAccumulationDistribution();
    Series* CalcChaikinOscillator();
    Series* CalcChaikinMoneyFlow(int n);
    Series* CalcMoneyFlowIndex(int n);
    Series* CalcOnBalanceVolume();
    Series* CalcPriceVolumeTrend();
    Series* CalcNegativeVolumeIndex();
    Series* CalcPositiveVolumeIndex();
    Series* CalcWilliamsAccumulationDistribution();
    Series* CalcMarketFacilitationIndex();
    Series* CalcVolumeROC(int n);
    Series* CalcVolumeOscillator(int a, int b, int method);
    Series* CalcEaseOfMovement(int n, double divisor, int method);
    Series* CalcDemandIndex();
    Series* CalcKlingerOscillator();

    // --- bands and channels ---
    Series* CalcBollingerBandUpper(const Series* x, int n, int method, double k);
    Series* CalcBollingerBandLower(const Series* x, int n, int method, double k);
    Series* CalcKeltnerBandUpper();
    Series* CalcKeltnerBandLower();
    Series* CalcStarcBandUpper();
    Series* CalcStarcBandLower();
    Series* CalcProjectionBandUpper(int n);
    Series* CalcProjectionBandLower(int n);
    Series* CalcProjectionOscillator(int n);
    Series* CalcStandardErrorBandUpper(const Series* x, int n, double k);
    Series* CalcStandardErrorBandLower(const Series* x, int n, double k);
    Series* CalcChaikinVolatility(int a, int b);

    // --- regression and statistical tests ---
    Series* CalcRSquare(const Series* x, int n);
    Series* CalcForecastOscillator(const Series* x, int n);
    Series* CalcTimeSeriesForecast(const Series* x, int n);
    Series* CalcCorrelation(const Series* x, int n, int k, int method);
    Series* CalcRunsTest(int n);
    Series* CalcRandomWalkIndex(int n);
    Series* CalcVonNeumannRatio(int n);

    // --- series and event markers taken from the document ---
    Series* CalcMedianPrice();
    Series* CalcTypicalPrice();
    Series* CalcWeightedClose();
    Series* CalcAddedSeries();
    Series* CalcSpread();
    Series* CalcRelativeStrengthComparison();
    Series* CalcPricePerformance();
    Series* CalcInsiderTrading();
    Series* CalcTevrantRankChanges();

private:
    // The document's series seen at the bar count: read in place, or cut or padded with
    // missing values when a series has another length, so no method can read outside them.
    class Bars {
    public:
        explicit Bars(const CTechDoc* doc);
        Bars(const Bars&) = delete;
        Bars& operator=(const Bars&) = delete;

    private:
        Series m_storage[6];
        std::vector<uint8_t> m_flagStorage;
        const Series& Fit(const Series& s, int slot);

    public:
        const int count;
        const Series& open;
        const Series& high;
        const Series& low;
        const Series& close;
        const Series& volume;
        const Series& second;
        const std::vector<uint8_t>& flags;
    };

    // Takes `values` as the result: sized to its length (keeping nothing of the old one).
    Series* Store(Series&& values);
    // Writes `values` over the first elements of the result, growing it where it is
    // shorter and leaving any longer earlier content behind them in place.
    Series* StoreGrowing(const Series& values);

    Series* Band(const Series* x, int n, int method, double k, double sign);
    Series* ChannelBand(int atrPeriods, int averagePeriods, double sign);
    Series* ProjectionBand(int n, bool upper);
    Series* StandardErrorBand(const Series* x, int n, double k, double sign);

    CTechDoc* m_pDoc;
    Series m_pResult;
};
