// The web port beside a hosting device's game server: while this device's server runs, the
// students' page and their seats are served on a port of their own; when it stops, they go.
// A port that cannot be opened is reported with its reason and the class game goes on.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/engine.h"

namespace qm {

struct WebPortOptions {
    bool enabled = true;
    int32_t port = 5129;           // 0: any free one
    std::string bind = "0.0.0.0";  // the game server's bind address is used when it is not this
    int32_t perAddress = 16;       // open sockets from one address
    int32_t maxSeats = 1024;
};

// Installs the port on the device (a frame step); `report` gets one line when it opens
// ("web address=http://A:P port=P"), fails ("web error: REASON") or closes ("web closed").
void InstallWebPort(Device& d, WebPortOptions options,
                    std::function<void(const std::string&)> report);
// "http://ADDRESS:PORT" while the port serves, else "".
std::string WebAddress(Device& d);
// The QR code of a text (error correction M, 4 modules of quiet zone), null when too long.
TextureRef QrTexture(const std::string& text);

}  // namespace qm
