/*
 * Shows the host one row per student, built from the shared players' data minus this device's own
 * id and the removed ids. Two id lists outlive each rebuild: one greys names, the other hides
 * rows. A row's button only asks the manager for the removal; the row goes when that comes back
 * through Removed.
 */
#include "quiz/class_players.h"

#include <algorithm>
#include <string>

#include "common/lan_statics.h"
#include "lan/network_manager.h"
#include "net/network.h"

namespace qm {

namespace {
constexpr ListStyle kStyle{RowShape::Stretched, false, 1};

bool Has(const std::vector<int32_t>& ids, int32_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}
}  // namespace

// The row buttons call by name, so "btn_Remove" here must match the text given to AddCall.
void ClassPlayersTable::BindMethods(MethodTable& t) {
    t.Bind("Refresh", &ClassPlayersTable::Refresh);
    t.Bind("btn_Remove", &ClassPlayersTable::btn_Remove);
}

void ClassPlayersTable::Start() {
    MeasureStarter(false);
    Refresh();
}

void ClassPlayersTable::Refresh() {
    if (!DataPanel || !CloneButton) return;
    const int32_t me = net::Net(device()).me().id;
    std::vector<const Player_data*> shown;
    // With own id 1, players 1, 2, 3 and 2 removed, only 3 gets a row.
    for (const Player_data& p : Lan(device()).PlayersData)
        if (p.id != me && !Has(removed_, p.id)) shown.push_back(&p);
    Rebuild(kStyle, shown.size(), [&](GameObject& row, size_t k) {
        const Player_data& p = *shown[k];
        // SetAway finds the row by this name.
        row.name = std::to_string(p.id);
        SetRowText(row, 0, TextOrEmpty(p.name));
        const bool away = Has(away_, p.id);
        if (Text* name = RowText(row, 0)) name->color = away ? awayColor : presentColor;
        if (GameObject* remove = row.Find("Remove"))
            if (auto* b = remove->GetComponent<Button>())
                b->onClick.AddCall(*this, "btn_Remove", {p.id});
    });
}

void ClassPlayersTable::SetAway(int32_t id, bool away) {
    auto it = std::find(away_.begin(), away_.end(), id);
    // Leaving when nothing changes keeps ids unique and means erase gets a valid iterator.
    if (away == (it != away_.end())) return;
    if (away)
        away_.push_back(id);
    else
        away_.erase(it);
    // Only that row's colour changes: a class whose links all drop at once would otherwise
    // rebuild the table once per student, and keep every rebuild's rows until the frame ends.
    if (!DataPanel) return;
    const std::string name = std::to_string(id);
    // Rows from an earlier rebuild can share the name while awaiting destruction.
    for (auto& row : DataPanel->gameObject().children())
        if (row->name == name && !row->destroyPending())
            if (Text* text = RowText(*row, 0)) text->color = away ? awayColor : presentColor;
}

void ClassPlayersTable::Removed(int32_t id) {
    if (Has(removed_, id)) return;
    // Ids stay here, so later refreshes still skip the kept record.
    removed_.push_back(id);
    std::erase(away_, id);
    Refresh();
}

bool ClassPlayersTable::IsAway(int32_t id) const {
    return Has(away_, id);
}

void ClassPlayersTable::btn_Remove(int32_t id) {
    // The manager reports the removal back, and that takes the row away.
    if (NetworkManager* manager = NetworkManager::instance(device())) manager->RemovePlayer(id);
}

}  // namespace qm
