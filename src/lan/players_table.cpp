/*
 * Shows the LAN players' data as rows of id and name, and can take one row out again. A refresh
 * points Items_Data at the shared list and rebuilds the rows from it. A removal works from the
 * rows alone: it finds the player by the id text the refresh wrote in text 0, then moves up the
 * rows that stay.
 */
#include "lan/players_table.h"

#include <string>

#include "common/lan_statics.h"

namespace qm {

namespace {
// Height-only measurement: the table's width delta is 0 after every build.
constexpr ListStyle kTableStyle{RowShape::Stretched, false, 1};
}  // namespace

void PlayersTable::BindMethods(MethodTable& t) {
    t.Bind("btn_RefreshList", &PlayersTable::btn_RefreshList);
    t.Bind("ClearButtons", &PlayersTable::ClearButtons);
    t.Bind("Remove_FromPlayers_List", &PlayersTable::Remove_FromPlayers_List);
}

void PlayersTable::Awake() {
    SetInstance(device(), this);
    ContentSpace = 1;
    Players_ContentSpace = 1;
}

void PlayersTable::btn_RefreshList() {
    Items_Data = &Lan(device()).PlayersData;
    MeasureStarter(false);
    const std::vector<Player_data>& players = *Items_Data;
    Rebuild(kTableStyle, players.size(), [&](GameObject& row, size_t k) {
        SetRowText(row, 0, std::to_string(players[k].id));
        SetRowText(row, 1, TextOrEmpty(players[k].name));
    });
}

void PlayersTable::Remove_FromPlayers_List(int32_t id) {
    GameObject& panel = DataPanel->gameObject();
    const std::string shown = std::to_string(id);
    std::vector<GameObject*> rows;  // the rows that stay, in their order
    GameObject* removed = nullptr;
    for (auto& child : panel.children()) {
        // A destroyed row can still be among the children for a while; counting it would leave a
        // gap when two removals come close together.
        if (!child->activeSelf() || child->destroyPending()) continue;
        Text* idText = RowText(*child, 0);
        // The whole text must match, so id 7 does not take row 17. A second row with the same id
        // stays.
        if (!removed && idText && idText->text == shown)
            removed = child.get();
        else
            rows.push_back(child.get());
    }
    if (!removed) return;
    removed->Destroy();
    --currentPCount;

    ListLayout l;
    MeasureRow(l, *CloneButton);
    l.ContentSpace = Players_ContentSpace;
    l.DataPanelStarterheight = DataPanelStarterheight;
    Players_ContentHeight = l.ContentHeight;
    Players_Start_PosY = l.Start_PosY;
    Players_DataPanelStarterheight = l.DataPanelStarterheight;
    // With rows 0 to 3 and row 1 removed, the old rows 2 and 3 become 1 and 2, in name and
    // position.
    for (size_t k = 0; k < rows.size(); ++k) {
        rows[k]->name = std::to_string(k);
        if (auto* rect = rows[k]->GetComponent<RectTransform>()) {
            rect->anchoredPosition = {0, l.RowY(k)};
            rect->sizeDelta = {0, l.ContentHeight};
        }
    }
    FitPanel(l, kTableStyle, Parts(), rows.size());
}

}  // namespace qm
