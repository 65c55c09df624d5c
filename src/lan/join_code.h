// The join code: a host's IPv4 address and TCP port as ten characters of an alphabet without
// look-alike letters, printed in two groups ("7KX2M-0AB3Q"), for students to type where no
// game list reaches them. Two spare bits carry a check, so most typing slips are caught.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// "" when address is not dotted-decimal IPv4.
std::string MakeJoinCode(std::string_view address, uint16_t port);

struct JoinTarget {
    std::string address;
    uint16_t port = 0;
    bool operator==(const JoinTarget&) const = default;
};

// What a student typed to join: an address (at defaultPort), ADDRESS:PORT, or a join code
// (case, spaces and the hyphen do not matter; O reads as 0, I and L as 1). None when the port
// is not a number from 1 to 65535 or nothing was typed.
std::optional<JoinTarget> ParseJoinTarget(std::string_view text, uint16_t defaultPort);

}  // namespace qm
