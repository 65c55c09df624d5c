// Log lines that a peer's messages cause, counted per sender (a player, an address) and kind of
// line. A peer that sends thousands of bad messages would otherwise write thousands of lines
// and push every other line out of the log. The clock is passed in, in seconds.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

class PeerLines {
  public:
    // Each sender has a few lines of each kind a window; then one line tells how many more
    // were left out. While it goes on, the windows that follow grow longer and write only
    // their counts, so a flood of any length writes its first lines and a count now and then.
    // The kinds are the callers' own few names (one for each place that logs), never a peer's
    // text, so a sender has a bounded number of them.
    static constexpr int kLinesPerWindow = 8;
    static constexpr double kFirstWindow = 1;
    static constexpr double kLongestWindow = 60;
    // Past this many senders and kinds in a window, the lines of new ones are counted together.
    static constexpr size_t kMaxSenders = 4096;

    // Whether this line is written. Lines due before it (the count of a window that ended)
    // are added to `due`.
    bool Admit(std::string_view sender, std::string_view kind, double now,
               std::vector<std::string>& due);
    // The counts of windows that have ended by now, for senders that went quiet.
    void Ended(double now, std::vector<std::string>& due);

  private:
    using Key = std::pair<std::string, std::string>;  // sender, kind
    struct Budget {
        double since = 0;
        double length = kFirstWindow;
        int lines = 0;
        size_t held = 0;
        bool flooding = false;  // the window before was full: this one only counts
    };
    // Ends the window when it is over; false when nothing is left to count (the window is
    // over and held nothing, or the longer one after it passed quiet too).
    static bool EndWindow(const Key& key, Budget& b, double now, std::vector<std::string>& due);
    void Sweep(double now, std::vector<std::string>& due);

    std::map<Key, Budget> senders_;
    size_t othersHeld_ = 0;  // lines of senders beyond kMaxSenders
    double nextSweep_ = 0;
};

}  // namespace qm
