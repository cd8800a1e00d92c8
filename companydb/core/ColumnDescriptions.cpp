/*
 * Gives the header tip for one column of the company list. ColumnDescription looks the id up in
 * the field catalog, prefers a text written for that one field, and otherwise sets the field's
 * caption into a sentence chosen by the field's category number. The hand-written texts sit in one
 * constant table built on first use, and Lower adapts a caption to stand in mid-sentence. No call
 * depends on an earlier one.
 */
#include "companydb/core/ColumnDescriptions.h"

#include <QHash>

namespace {

// Fields whose meaning the caption and the group do not make plain.
const QHash<int, const char*>& OwnTexts()
{
    // Built once, on the first call, and handed out by reference. ColumnDescription calls OwnTexts
    // twice, once for constFind and once for constEnd, and the two iterators may be compared only
    // because both come from this same object; returning the hash by value would break that.
    static const QHash<int, const char*> texts = {
        {0, "Indicates whether news is available."},
        {1, "The name of the company."},
        {2, "The stock's trading symbol."},
        {3, "The industry the company belongs to."},
        {4, "The stock's rank for relative price performance over the next six to twelve months, from 1 "
            "(highest) to 5 (lowest)."},
        {5, "The stock's safety rank, a measure of total risk, from 1 (safest) to 5 (riskiest)."},
        {6, "The latest price of a share of a company's common stock."},
        {9, "How much the stock's price has moved relative to the market as a whole; 1.00 moves with the "
            "market."},
        {272, "Shows an icon when a new supplement or new analyst's commentary is available for the company."},
        {273, "Shows whether the stock's Tevrant rank moved up, moved down or was suspended in the latest issue."},
        {274, "Shows whether the stock's Kolvane rank moved up, moved down or was suspended in the latest issue."},
        {276, "Shows which source provided the earnings estimate."},
        {285, "The percentage change of the stock's price since the previous close."},
        {286, "The change of the stock's price since the previous close, in dollars."},
        {287, "The time of the last sale of the stock."},
        {288, "The latest volume of a company's common stock."},
        {209, "The company's identification number in the publisher's database."},
    };
    return texts;
}

// Changes only the first letter of a word, and only when the second is a small letter: "Net
// Income" becomes "net income", "Total Return YTD" becomes "total return YTD", and "Short-Term"
// becomes "short-Term". Splitting and joining on the same single space keeps the caption's
// spacing.
QString Lower(const QString& caption)
{
    // Keep acronyms ("EPS", "P/E") as they are; lower only capitalised words.
    QStringList words = caption.split(QLatin1Char(' '));
    // Two adjacent spaces yield an empty word, so the size test has to come before w[0] and w[1]
    // are read.
    for (QString& w : words)
        if (w.size() > 1 && w[0].isUpper() && w[1].isLower())
            w[0] = w[0].toLower();
    return words.join(QLatin1Char(' '));
}

} // namespace

QString ColumnDescription(ColumnId id)
{
    const ColumnInfo* info = FindColumn(id);
    if (!info)
        return {};
    // Looked up only after the catalog has accepted the id, so an entry in OwnTexts for an id the
    // catalog lacks would not be shown.
    auto it = OwnTexts().constFind(id);
    if (it != OwnTexts().constEnd())
        return QString::fromLatin1(*it);
    const QString caption = QString::fromLatin1(info->caption);
    const QString lower = Lower(caption);
    // The category picks the sentence. Where the caption runs on from words such as "The
    // company's", the lowered form goes in; where it follows a colon, it keeps its capitals. A
    // percent sign in a caption does no harm, because each sentence makes a single arg call and
    // the inserted text is not scanned again.
    switch (info->category) {
    case 0:
        return QStringLiteral("The company's %1, from the latest weekly data.").arg(lower);
    case 1:
        return QStringLiteral("The company's %1 from its income statement for the latest fiscal year, in millions "
                              "of dollars unless a percentage.").arg(lower);
    case 2:
        return QStringLiteral("The company's %1 from its balance sheet at the end of the latest fiscal year, in "
                              "millions of dollars.").arg(lower);
    case 3:
        return QStringLiteral("The company's %1 for the latest fiscal year, in millions of dollars.").arg(lower);
    case 4:
        return QStringLiteral("The company's %1 for the latest fiscal year, in percent.").arg(lower);
    case 5:
        return QStringLiteral("The company's %1 for the latest fiscal year, in dollars per share.").arg(lower);
    case 6:
        return QStringLiteral("The stock's %1: its price compared with a per-share figure of the company.").arg(lower);
    case 7:
        return QStringLiteral("The analysts' estimate: %1.").arg(caption);
    case 8:
        return QStringLiteral("The compound annual growth rate of the company's %1, in percent.").arg(lower);
    case 9:
        return QStringLiteral("The company's %1 for the latest reported quarter.").arg(lower);
    case 10:
        return QStringLiteral("For banks and thrifts: %1.").arg(caption);
    case 11:
        return QStringLiteral("For insurance companies: %1.").arg(caption);
    case 12:
        return QStringLiteral("For brokerage firms: %1.").arg(caption);
    case 13:
        return QStringLiteral("For retail stores: %1.").arg(caption);
    case 14:
        return QStringLiteral("The stock's %1: the price change plus dividends over the period, in percent.")
            .arg(lower);
    case 15:
        // Takes no caption: the year changes with the data, so the tip points to the header for
        // it.
        return QStringLiteral("The stock's total return (price change plus dividends) for one calendar year, in "
                              "percent; the header names the year.");
    case 16:
        return QStringLiteral("The stock's %1.").arg(lower);
    case 17:
        return QStringLiteral("Modern portfolio theory statistic of the stock: %1.").arg(caption);
    case 18:
        return QStringLiteral("The company's earnings per share: %1.").arg(caption);
    case 19:
        return QStringLiteral("The analysts' projection: %1.").arg(caption);
    case 20:
        return QStringLiteral("The stock's rating: %1.").arg(caption);
    case 21:
        return QStringLiteral("Identifies the company: %1.").arg(caption);
    case 22:
        return QStringLiteral("A field you define with a formula in the User-Defined Field Editor.");
    // A category without a sentence here still gets a tip, the bare caption.
    default:
        return caption;
    }
}
