/*
 * Keeps the lobby's state and announces its changes. A change is stored first, then Changed raises
 * the version and calls onChanged, and last the bound view gets its own hook where there is one.
 * Events that leave no state behind go straight to the view. The players are kept in the device's
 * Lan statics, so an edit made there directly announces nothing.
 */
#include "lan/lobby_model.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace qm {

// Wipes what belonged to the previous game, so the new game's info has to be set after this call.
// The players and the games heard are kept.
void LobbyModel::Connecting() {
    join_ = Join::Connecting;
    info_ = {};  // a new game says what it is
    refusal_.clear();
    started_ = false;
    startAllowed_ = false;
    address_.clear();
    joinCode_.clear();
    Changed();
}

void LobbyModel::Welcomed(bool hosting) {
    if (view_) view_->Welcomed(hosting);
}

void LobbyModel::Admitted() {
    join_ = Join::Admitted;
    refusal_.clear();
    Changed();
}

void LobbyModel::Refused(std::string text) {
    join_ = Join::Refused;
    refusal_ = std::move(text);
    Changed();
}

void LobbyModel::Lost(std::string text) {
    // A refusal says more than the end of the connection that follows it.
    if (join_ == Join::Refused) return;
    join_ = Join::Lost;
    refusal_ = std::move(text);
    Changed();
}

// Leaves a refusal standing, as Lost does, so its text can still be read after the connection
// closes.
void LobbyModel::Left() {
    if (join_ == Join::Refused) return;
    join_ = Join::None;
    Changed();
}

void LobbyModel::Ended() {
    if (view_) view_->Ended();
}

void LobbyModel::AttemptFailed(const std::string& address) {
    if (view_) view_->AttemptFailed(address);
}

// Equal info is dropped without a new version or a hook, so a host may repeat itself freely.
void LobbyModel::SetInfo(GameInfo info) {
    if (info == info_) return;
    info_ = std::move(info);
    Changed();
    if (view_) view_->InfoChanged();
}

void LobbyModel::Started() {
    started_ = true;
    Changed();
    if (view_) view_->Started();
}

void LobbyModel::Tell(const std::string& text) {
    if (view_) view_->Told(text);
}

void LobbyModel::SetAddress(std::string address, std::string joinCode) {
    address_ = std::move(address);
    joinCode_ = std::move(joinCode);
    Changed();
    if (view_) view_->AddressChanged();
}

void LobbyModel::AllowStart() {
    startAllowed_ = true;
    Changed();
    if (view_) view_->StartAllowed();
}

void LobbyModel::SetGames(std::vector<net::GameEntry> games) {
    games_ = std::move(games);
    Changed();
    if (view_) view_->GamesChanged();
}

void LobbyModel::AddPlayer(Player_data player) {
    data().push_back(std::move(player));
    Changed();
    // The view gets a reference into the list itself, valid only until the list next changes.
    if (view_) view_->PlayerAdded(data().back());
}

void LobbyModel::RemovePlayer(int32_t id) {
    std::vector<Player_data>& players = data();
    auto it = std::find_if(players.begin(), players.end(),
                           [id](const Player_data& p) { return p.id == id; });
    if (it != players.end()) players.erase(it);
    Changed();
    if (view_) view_->PlayersChanged();
}

void LobbyModel::SetPlayers(std::vector<Player_data> players) {
    data() = std::move(players);
    Changed();
    if (view_) view_->PlayersChanged();
}

void LobbyModel::ClearPlayers() {
    data().clear();
    Changed();
    if (view_) view_->PlayersCleared();
}

// The version grows before onChanged runs, so a listener that compares versions already sees the
// new one.
void LobbyModel::Changed() {
    ++version_;
    if (onChanged) onChanged();
}

namespace {
// A LobbyModel needs its Device to be built, so the slot starts empty and LobbyOf fills it on
// first use.
struct LobbySlot {
    std::unique_ptr<LobbyModel> model;
};
}  // namespace

LobbyModel& LobbyOf(Device& d) {
    auto& slot = d.Statics<LobbySlot>();
    if (!slot.model) slot.model = std::make_unique<LobbyModel>(d);
    return *slot.model;
}

}  // namespace qm
