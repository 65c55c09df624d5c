#include "lan/lobby_model.h"

#include <memory>
#include <utility>

namespace qm {

void LobbyModel::Connecting() {
    join_ = Join::Connecting;
    info_ = {};  // a new game says what it is
    refusal_.clear();
    started_ = false;
    Changed();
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

void LobbyModel::Left() {
    if (join_ == Join::Refused) return;
    join_ = Join::None;
    Changed();
}

void LobbyModel::SetInfo(GameInfo info) {
    if (info == info_) return;
    info_ = std::move(info);
    Changed();
}

void LobbyModel::PlayersChanged() {
    Changed();
}

void LobbyModel::Started() {
    started_ = true;
    Changed();
}

void LobbyModel::Changed() {
    ++version_;
    if (onChanged) onChanged();
}

namespace {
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
