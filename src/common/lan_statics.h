// The connection manager's players' data, reached by the screens that list the players, and the
// connection manager itself. One set per device; the players' data outlives the manager, so a
// report opened in the menu and the lists that show it need no manager.
#pragma once

#include <vector>

#include "common/records.h"
#include "engine/device.h"

namespace qm {

struct LanStatics {
    std::vector<Player_data> PlayersData;  // NetworkManager.PlayersData
    Ref<Component> manager;                // the NetworkManager created last, while it lives
    // Set when the lobby starts the class game; the game scene's quiz controller takes it on
    // (the quiz's isNetworking) and clears it, and so does the start of a level alone.
    bool classGameStarting = false;
};

inline LanStatics& Lan(Device& d) {
    return d.Statics<LanStatics>();
}

}  // namespace qm
