#pragma once
// Which client holding one of the mail sink's places makes room for a client waiting for one.
// First one that does nothing towards a mail now (it chatters, takes no replies or sent its
// message before being asked for it), the one that has gone longest without a step; else the
// one longest without a step towards a mail, once that is graceMs; else, when every place is
// held by a mail under way, the one whose mail has run longest, once that is shareMs. None goes
// while the sink owes it its reply. So a mail is sure of its place for shareMs (a slow but
// honest sender beside clients that chatter keeps it to the end), and clients that trickle mails
// can hold the sink no longer than that, for those waiting are served in turn.
#include "tools/server/SmtpSink.h"

#include <chrono>
#include <optional>
#include <vector>

namespace pryxserver {

class MailShares {
public:
    using Clock = std::chrono::steady_clock;

    struct Holder {
        Clock::time_point acted;                                  // its last step towards a mail
        Clock::time_point mailSince = Clock::time_point::max();   // its mail under way began
        bool idling = false;                                      // does nothing towards a mail now
        bool owed = false;                                        // the sink owes it its reply
        bool Sending() const { return mailSince != Clock::time_point::max(); }
    };
    enum class Why { Idling, NoStep, MailTooLong };
    struct Choice {
        int index = -1;   // the holder to close; -1: a place is free (none to close)
        Why why = Why::Idling;
    };

    explicit MailShares(const SmtpLimits& limits) : m_limits(limits) {}

    // Room for one waiting, with `holders` holding places: a place free, a holder to close, or
    // nullopt while none may go.
    std::optional<Choice> MakeRoom(const std::vector<Holder>& holders, Clock::time_point now) const;
    // When MakeRoom may next find room (after now); max() when only a holder's end can make it.
    Clock::time_point NextRoom(const std::vector<Holder>& holders, Clock::time_point now) const;

    // A connection, placed or not, as the bound of connections sees it.
    struct Connection {
        Clock::time_point heard;   // its last line (connecting, if it said nothing yet)
        bool spoke = false;        // it said something
        bool keeps = false;        // its mail is under way, or the sink owes it its reply
    };
    // A newly greeted one is given a moment to say its first line before it may be closed.
    static constexpr std::chrono::milliseconds kMoment{250};
    struct Closing {
        int index = -1;                              // the connection to close; -1: none may go yet
        Clock::time_point at = Clock::time_point::max();   // when one may go, if none may now
    };
    // At the bound of connections, the one silent longest goes for a newcomer, once it has been
    // silent graceMs since it spoke (or kMoment since it was greeted, if it said nothing); one
    // whose mail is under way keeps its connection.
    Closing Newcomer(const std::vector<Connection>& connections, Clock::time_point now) const;

private:
    const SmtpLimits& m_limits;
};

} // namespace pryxserver
