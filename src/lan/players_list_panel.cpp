#include "lan/players_list_panel.h"

#include <algorithm>
#include <unordered_map>

namespace qm {

namespace {
// The lobby's list never writes a width delta.
constexpr ListStyle kPlayersStyle{RowShape::Stretched, false, 1};
}  // namespace

void PlayersListPanel::AddPlayerRow(const Player_data& player) {
    // Measured at every row, so a panel that has grown keeps its grown height afterwards.
    ListLayout l;
    MeasurePanel(l, *Players_DataPanel, false);
    MeasureRow(l, *Players_CloneButton);
    l.ContentSpace = Players_ContentSpace;
    Players_DataPanelStarterheight = l.DataPanelStarterheight;
    Players_ContentHeight = l.ContentHeight;
    Players_Start_PosY = l.Start_PosY;

    ListParts parts{*Players_CloneButton, *Players_DataPanel, Players_ScrollBarData.get()};
    GameObject& row = AddRow(l, kPlayersStyle, parts, static_cast<size_t>(currentPlayersCount),
                             std::to_string(player.id));
    ++currentPlayersCount;
    SetRowText(row, 0, TextOrEmpty(player.name));
    FitPanel(l, kPlayersStyle, parts, static_cast<size_t>(currentPlayersCount));
}

void PlayersListPanel::ClearPlayerRows() {
    currentPlayersCount = 0;
    ClearRows(Players_DataPanel->gameObject());
}

void PlayersListPanel::RemovePlayer(std::vector<Player_data>& players, int32_t id) {
    auto it = std::find_if(players.begin(), players.end(),
                           [id](const Player_data& p) { return p.id == id; });
    if (it != players.end()) players.erase(it);
    ShowPlayers(players);
}

void PlayersListPanel::ShowPlayers(const std::vector<Player_data>& players) {
    ListLayout l;
    MeasurePanel(l, *Players_DataPanel, false);
    MeasureRow(l, *Players_CloneButton);
    l.ContentSpace = Players_ContentSpace;
    Players_DataPanelStarterheight = l.DataPanelStarterheight;
    Players_ContentHeight = l.ContentHeight;
    Players_Start_PosY = l.Start_PosY;

    // The rows shown now, by the id they are named with; a name shown twice keeps its first row.
    GameObject& panel = Players_DataPanel->gameObject();
    std::unordered_map<std::string, GameObject*> shown;
    for (auto& child : panel.children())
        if (child->activeSelf() && !child->destroyPending()) shown.emplace(child->name, child.get());

    ListParts parts{*Players_CloneButton, *Players_DataPanel, Players_ScrollBarData.get()};
    std::vector<GameObject*> rows;
    rows.reserve(players.size());
    for (size_t k = 0; k < players.size(); ++k) {
        std::string name = std::to_string(players[k].id);
        GameObject* row = nullptr;
        if (auto it = shown.find(name); it != shown.end()) {
            row = it->second;
            shown.erase(it);
            if (auto* rect = row->GetComponent<RectTransform>())
                rect->anchoredPosition = {0, l.RowY(k)};
        } else {
            row = &AddRow(l, kPlayersStyle, parts, k, std::move(name));
        }
        SetRowText(*row, 0, TextOrEmpty(players[k].name));
        rows.push_back(row);
    }
    for (auto& [name, row] : shown) row->Destroy();
    // The children keep the list's order, as a rebuild leaves them; a list that only grew or
    // shrank already has it.
    std::unordered_map<const GameObject*, size_t> at;
    for (size_t i = 0; i < panel.ChildCount(); ++i) at.emplace(panel.Child(i), i);
    bool ordered = true;
    for (size_t k = 1; k < rows.size() && ordered; ++k) ordered = at[rows[k - 1]] < at[rows[k]];
    if (!ordered)
        for (GameObject* row : rows) row->SetAsLastSibling();
    currentPlayersCount = static_cast<int32_t>(players.size());
    FitPanel(l, kPlayersStyle, parts, players.size());
}

}  // namespace qm
