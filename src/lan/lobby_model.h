// The lobby as a model: what this device knows of the class game it hosts or joins (the game's
// name, its host and capacity, the players, how its own join went, the games heard on the
// network), with no interface objects. The connection manager and the lobby endpoint change it
// as the network tells them; whatever shows the lobby (the main menu's screen, a student seat)
// reads it, and a screen binds a LobbyView to hear each change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/lan_statics.h"
#include "engine/device.h"
#include "net/network.h"

namespace qm {

// What changed, for the windows. Every hook is called after the model's state has changed.
class LobbyView {
  public:
    virtual ~LobbyView() = default;
    // One more player at the end of players().
    virtual void PlayerAdded(const Player_data& player) { (void)player; }
    // players() changed otherwise: a player left or a new list came.
    virtual void PlayersChanged() {}
    virtual void PlayersCleared() {}
    virtual void InfoChanged() {}
    // The connection to the host (this device's own server when hosting) was welcomed.
    virtual void Welcomed(bool hosting) { (void)hosting; }
    // This device's connection to its game ended, or the host turned it away.
    virtual void Ended() {}
    // Something the person at this device is to be told (in English; peers' texts are).
    virtual void Told(const std::string& text) { (void)text; }
    // An attempt to join the game at `address` ended without a connection.
    virtual void AttemptFailed(const std::string& address) { (void)address; }
    virtual void Started() {}
    // address() or joinCode() changed.
    virtual void AddressChanged() {}
    // startAllowed() became true.
    virtual void StartAllowed() {}
    // games() was looked at again.
    virtual void GamesChanged() {}
};

class LobbyModel {
  public:
    // How this device's own join stands.
    enum class Join {
        None,        // not in a game, nothing under way
        Connecting,  // an attempt under way, or connected and not yet in the channel
        Admitted,    // in the game's channel
        Refused,     // the host (or its server) turned this device away; refusal() says why
        Lost,        // the connection to the host ended without this device asking
    };
    struct GameInfo {
        std::string game, host;  // host "" when the host does not play
        int32_t capacity = 0;
        bool operator==(const GameInfo&) const = default;
    };

    explicit LobbyModel(Device& d) : device_(d) {}

    // The view told of every change; null: none. A view unbinds itself before it goes.
    void Bind(LobbyView* view) { view_ = view; }
    const LobbyView* view() const { return view_; }

    Join join() const { return join_; }
    // What the game's host says of it; emptied when a new attempt to join starts.
    const GameInfo& info() const { return info_; }
    // The host's own words when it turned this device away (or why the connection ended).
    const std::string& refusal() const { return refusal_; }
    // The players' data the lobby shows (NetworkManager.PlayersData).
    const std::vector<Player_data>& players() const { return Lan(device_).PlayersData; }
    // The host has started the game (its "Load_Scene" came).
    bool started() const { return started_; }
    // The games heard on the local network when the list was last looked at.
    const std::vector<net::GameEntry>& games() const { return games_; }
    // On the host: this device's address and the join code the students may type.
    const std::string& address() const { return address_; }
    const std::string& joinCode() const { return joinCode_; }
    // On a host that waits for all players: the game may start.
    bool startAllowed() const { return startAllowed_; }
    // Grows with every change, so a reader can tell whether anything moved since it last looked.
    uint64_t version() const { return version_; }

    // Called after every change.
    std::function<void()> onChanged;

    // --- the changes, as the connection side makes them
    void Connecting();
    void Welcomed(bool hosting);
    void Admitted();
    void Refused(std::string text);
    void Lost(std::string text);
    void Left();   // this device left by its own choice, or its attempt ended
    void Ended();  // whatever ended it, the connection is over (after Left, Lost or Refused)
    void AttemptFailed(const std::string& address);
    void SetInfo(GameInfo info);
    void Started();
    void Tell(const std::string& text);
    void SetAddress(std::string address, std::string joinCode);
    void AllowStart();
    void SetGames(std::vector<net::GameEntry> games);

    // The players: a join at the end, a leave (of the first with that id; none: nothing leaves,
    // and the view is told all the same), the host's list, none.
    void AddPlayer(Player_data player);
    void RemovePlayer(int32_t id);
    void SetPlayers(std::vector<Player_data> players);
    void ClearPlayers();

  private:
    void Changed();
    std::vector<Player_data>& data() { return Lan(device_).PlayersData; }
    Device& device_;
    LobbyView* view_ = nullptr;
    Join join_ = Join::None;
    GameInfo info_;
    std::string refusal_;
    bool started_ = false;
    std::vector<net::GameEntry> games_;
    std::string address_, joinCode_;
    bool startAllowed_ = false;
    uint64_t version_ = 0;
};

// This device's lobby model.
LobbyModel& LobbyOf(Device& d);

}  // namespace qm
