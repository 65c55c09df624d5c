// The lobby as a model: what this device knows of the class game it hosts or joins (the game's
// name, its host and capacity, the players, how its own join went), with no interface objects.
// The connection manager and the lobby endpoint change it as the network tells them; whatever
// shows the lobby (the main menu's screen, a student seat) reads it and binds to its events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/lan_statics.h"
#include "engine/device.h"

namespace qm {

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

    Join join() const { return join_; }
    // What the game's host says of it; emptied when a new attempt to join starts.
    const GameInfo& info() const { return info_; }
    // The host's own words when it turned this device away (or why the connection ended).
    const std::string& refusal() const { return refusal_; }
    // The players' data the lobby shows (NetworkManager.PlayersData).
    const std::vector<Player_data>& players() const { return Lan(device_).PlayersData; }
    // The host has started the game (its "Load_Scene" came).
    bool started() const { return started_; }
    // Grows with every change, so a reader can tell whether anything moved since it last looked.
    uint64_t version() const { return version_; }

    // Called after every change.
    std::function<void()> onChanged;

    // --- the changes, as the connection side makes them
    void Connecting();
    void Admitted();
    void Refused(std::string text);
    void Lost(std::string text);
    void Left();  // this device left by its own choice, or its attempt ended
    void SetInfo(GameInfo info);
    void PlayersChanged();
    void Started();

  private:
    void Changed();
    Device& device_;
    Join join_ = Join::None;
    GameInfo info_;
    std::string refusal_;
    bool started_ = false;
    uint64_t version_ = 0;
};

// This device's lobby model.
LobbyModel& LobbyOf(Device& d);

}  // namespace qm
