/*
 * Limits log lines per sender and kind and turns the surplus into counts. Admit rules on one line,
 * while Ended reports for senders gone quiet. Both settle finished windows through EndWindow,
 * which appends the counts to the caller's list.
 */
#include "engine/peer_lines.h"

#include <algorithm>

namespace qm {
namespace {

std::string HeldLine(size_t held, std::string_view sender, std::string_view kind) {
    std::string line = "\u2026 " + std::to_string(held) + " more from " + std::string(sender);
    if (!kind.empty()) line += " (" + std::string(kind) + ")";
    return line;
}

}  // namespace

bool PeerLines::EndWindow(const Key& key, Budget& b, double now, std::vector<std::string>& due) {
    // A clock that went back ends the window rather than holding lines for ever.
    if (now >= b.since && now < b.since + b.length) return true;
    if (b.held == 0) return false;
    due.push_back(HeldLine(b.held, key.first, key.second));
    // A longer window follows on; it is over as well when the sender was quiet through it.
    const double end = b.since + b.length;
    // Starts at the old end, not at now: after a window from 10 to 11 comes one from 11 to 13, so
    // a call at 13 finds both over.
    b = {end, std::min(2 * b.length, kLongestWindow), 0, 0, true};
    return now >= b.since && now < b.since + b.length;
}

void PeerLines::Sweep(double now, std::vector<std::string>& due) {
    for (auto it = senders_.begin(); it != senders_.end();) {
        if (EndWindow(it->first, it->second, now, due))
            ++it;
        else
            it = senders_.erase(it);
    }
    if (othersHeld_ > 0)
        due.push_back(HeldLine(std::exchange(othersHeld_, 0), "other senders", ""));
    nextSweep_ = now + kFirstWindow;
}

bool PeerLines::Admit(std::string_view sender, std::string_view kind, double now,
                      std::vector<std::string>& due) {
    Key key{std::string(sender), std::string(kind)};
    auto it = senders_.find(key);
    if (it == senders_.end()) {
        // May free places; the time check in Ended keeps a full map from being walked for every
        // refused line.
        if (senders_.size() >= kMaxSenders) Ended(now, due);
        if (senders_.size() >= kMaxSenders) {
            ++othersHeld_;
            return false;
        }
        it = senders_.emplace(std::move(key), Budget{now}).first;
    } else if (!EndWindow(it->first, it->second, now, due)) {
        it->second = {now};
    }
    Budget& b = it->second;
    // The ninth line of a first window is held, and a flooding window admits none.
    if (!b.flooding && b.lines < kLinesPerWindow) {
        ++b.lines;
        return true;
    }
    ++b.held;
    return false;
}

void PeerLines::Ended(double now, std::vector<std::string>& due) {
    // The second test catches a clock set back before the last sweep, which would otherwise delay
    // the next one.
    if (now >= nextSweep_ || now < nextSweep_ - kFirstWindow) Sweep(now, due);
}

}  // namespace qm
