// The connection manager's players' data, reached by the screens that list the players.
// One set per device.
#pragma once

#include <vector>

#include "common/records.h"
#include "engine/device.h"

namespace qm {

struct LanStatics {
    std::vector<Player_data> PlayersData;  // NetworkManager.PlayersData
};

inline LanStatics& Lan(Device& d) { return d.Statics<LanStatics>(); }

}  // namespace qm
