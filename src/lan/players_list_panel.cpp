#include "lan/players_list_panel.h"

#include <algorithm>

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
    ClearPlayerRows();
    for (const Player_data& p : players) AddPlayerRow(p);
}

}  // namespace qm
