// What the connection manager and the lobby endpoint need of the main menu's lobby screen. The
// screen lives in a library above this one, so it registers itself here when it is created and
// the connection side reaches it through this interface only.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "common/records.h"
#include "engine/device.h"

namespace qm {

class LobbyScreen {
  public:
    virtual ~LobbyScreen() = default;

    // The lobby's players list.
    virtual void Add_ToPlayers_List(const Player_data& player) = 0;
    virtual void Remove_FromPlayers_List(int32_t id) = 0;
    virtual void Players_List_Clear() = 0;
    // The list shows exactly these players, as emptying it and adding each would leave it.
    virtual void ShowPlayers(const std::vector<Player_data>& players) = 0;

    // Windows.
    virtual void DisconnectedFromServer() = 0;  // closes the create and waiting windows
    virtual void ShowMessage(std::string text) = 0;
    virtual void ShowBlackScreen() = 0;
    // Opens the waiting window once this device is in a game; the host gets the start controls.
    virtual void ShowWaitingWindow(bool hosting) = 0;
    // What the host says of its game changed (the lobby model's info), for a student's waiting
    // window.
    virtual void GameInfoChanged() = 0;

    // The fields the connection manager reads and writes.
    virtual std::string PlayersCountText() const = 0;  // the text of numberOfPlayers
    virtual void EnableStartGame() = 0;                // StartGameBtn becomes interactive
    virtual void SetServerIP(std::string text) = 0;    // the text of Text_ServerIP
    virtual void SetJoinCode(std::string code) = 0;    // beside it; "" when there is none
    // An attempt to join the game at `address` ended without a connection.
    virtual void ConnectFailed(std::string address) = 0;
};

struct LobbyScreenSlot {
    Ref<Component> screen;  // a component that also derives from LobbyScreen
};

// The lobby screen of this device, or null where no main menu is loaded.
inline LobbyScreen* Lobby(Device& d) {
    Component* c = d.Statics<LobbyScreenSlot>().screen.get();
    return c ? dynamic_cast<LobbyScreen*>(c) : nullptr;
}

template <typename T>
void SetLobbyScreen(Device& d, T& screen) {
    static_assert(std::is_base_of_v<LobbyScreen, T> && std::is_base_of_v<Component, T>);
    d.Statics<LobbyScreenSlot>().screen = &screen;
}

}  // namespace qm
