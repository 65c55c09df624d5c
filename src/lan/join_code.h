// The join code: a host's IPv4 address, its TCP port and the game's key as sixteen characters
// of an alphabet without look-alike letters, printed in four groups ("7KX2-M0AB-3QR8-T4WZ"), for
// students to type where no game list reaches them. The key is random for each game, so a code
// cannot be worked out from the address: the host refuses a join that presents another. Two
// spare bits carry a check, so most typing slips are caught. The older ten-character form
// ("7KX2M-0AB3Q") carries no key and is still read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

inline constexpr size_t kJoinKeyChars = 6;  // 30 bits

// A new game's key: kJoinKeyChars characters of the code's alphabet, from the system's random
// source.
std::string NewJoinKey();

// "" when address is not dotted-decimal IPv4 or key is not a key. Without a key, the old form.
std::string MakeJoinCode(std::string_view address, uint16_t port, std::string_view key = {});

struct JoinTarget {
    std::string address;
    uint16_t port = 0;
    std::string key;  // the game's key when a code that carries one was typed, else ""
    bool operator==(const JoinTarget&) const = default;
};

// Whether two keys are the same, compared in full whatever the first difference, so that the
// time taken tells nothing of the key.
bool SameJoinKey(std::string_view a, std::string_view b);

// What a student typed to join: an address (at defaultPort), ADDRESS:PORT, or a join code
// (case, spaces and the hyphens do not matter; O reads as 0, I and L as 1). None when the port
// is not a number from 1 to 65535, nothing was typed, or a code's check fails (a slip is told,
// not tried as a host name).
std::optional<JoinTarget> ParseJoinTarget(std::string_view text, uint16_t defaultPort);

}  // namespace qm
