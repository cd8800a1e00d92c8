#pragma once
// What of a portfolio is the user's, and what changed of it between two readings of the
// files: another copy of the program may save the portfolio while a window has it open.
// Quotes and the figures the program works out are not the user's; comments, alert
// settings, holdings, transactions and accounts are.
#include "portfolio/core/PortfolioModel.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace portfolio {

// A file as a reader saw it: whether it was there, and its bytes, so that a change of the
// same size within the same second is still seen. The bytes are those read or written,
// shared and not copied: comparing them costs far less than digesting them.
struct FileFingerprint {
    bool exists = false;
    QByteArray bytes;
    bool operator==(const FileFingerprint&) const = default;
    static FileFingerprint Of(const QString& path);
    // Whether the file at `path` is the one this saw: there or not as it was, with these
    // bytes. Read piece by piece beside them, nothing of it kept.
    bool SameAs(const QString& path) const;
    // The fingerprint of a file holding `bytes`, as Of would give it.
    static FileFingerprint OfBytes(const QByteArray& bytes);
};

// A digest of the user's part of the portfolio: equal for two portfolios that differ only
// in quotes, figures worked out from them and the day they were written.
QByteArray UsersContentDigest(PortfolioModel& model);
// The same, with the model's portfolio text at hand (what a save just wrote).
QByteArray UsersContentDigest(const PortfolioModel& model, const QByteArray& portfolioText);
// The same, handing over the portfolio text it was made from (what a save writes while the
// model stays as it is).
QByteArray UsersContentDigest(PortfolioModel& model, QByteArray* portfolioText);

// The portfolio's files as a reading found them or a save wrote them, and the portfolio
// another reading of them gives: read from their bytes only when first asked for, since
// most of the time nothing is ever compared with it.
class FilesAsRead {
public:
    FilesAsRead() = default;
    // `digest`: the user's part of what they read as, when the caller knows it already.
    FilesAsRead(PortfolioModel::FileBytes bytes, PortfolioModel::Clock clock, QByteArray digest = {});
    // A reading made already.
    explicit FilesAsRead(PortfolioModel model);
    const PortfolioModel& Model();
    // UsersContentDigest of Model().
    const QByteArray& Digest();

private:
    PortfolioModel& Read();
    PortfolioModel::FileBytes m_bytes;
    PortfolioModel::Clock m_clock;
    std::optional<PortfolioModel> m_model;
    QByteArray m_digest;
};

// The accounts and holdings whose user's part another program changed from `before` to
// `after`, one plain line each with what of it changed ("IBM in Brokerage (comment, alerts)",
// "the account Pension (renamed from Retirement)", "ACME in Retirement (deleted by the other
// program)").
QStringList ChangedItems(const PortfolioModel& before, const PortfolioModel& after);

// What a window saved (`mine`, from `before`) that is no longer so in `now`, another
// program having saved over it: one line each, as the window's own change reads
// ("IBM in Brokerage (comment)", "NEWCO in Brokerage (added here)").
QStringList OverwrittenItems(const PortfolioModel& before, const PortfolioModel& mine, const PortfolioModel& now);

// The quote fields of every holding of `to` that `from` holds too (the same position id
// and ticker), unless `to` has the later quote (or, with Ties::Kept, a quote of the same
// time); `to` takes the later of the two stamps when a price changed. A holding whose name
// or price the user typed in either, unsaved, is no quote and is left. Nothing is recalculated.
struct QuotesTaken {
    int matched = 0;  // holdings both hold
    int changed = 0;  // holdings whose quote fields changed
};
enum class Ties { Taken, Kept };
QuotesTaken TakeNewerQuotes(const PortfolioModel& from, PortfolioModel& to, Ties ties = Ties::Taken);

// Names and prices another copy typed over holdings' quotes (the Summary page) and saved: a
// holding whose name or price in `now` differs from `before` (the files as this window last
// read or wrote them) with no later quote time is one. TypedElsewhere names those `mine`
// typed its own over, unsaved ("ZZZ in Brokerage (name, price)"): a save asks before it
// writes over them. TakeTypedElsewhere takes the others into `mine`, whatever quote it holds
// of them (the other copy's word is the later); returns how many changed.
QStringList TypedElsewhere(const PortfolioModel& before, const PortfolioModel& now, const PortfolioModel& mine);
int TakeTypedElsewhere(const PortfolioModel& before, const PortfolioModel& now, PortfolioModel& mine);

} // namespace portfolio
