/*
 * Shows a list of players as rows on a panel, in one or more columns, and changes as few rows as
 * it can when the list changes. Measure reads the panel and the template row, PlaceRow puts a row
 * at its list index, and FitRows sizes the panel to the lines in use. shown_ holds the player
 * behind each row in list order, and ShowPlayers compares a new list with it. currentPlayersCount
 * is the index AddPlayerRow uses next, so it has to change together with shown_.
 */
#include "lan/players_list_panel.h"

#include <algorithm>
#include <unordered_map>

namespace qm {

namespace {
// The lobby's list never writes a width delta.
constexpr ListStyle kPlayersStyle{RowShape::Stretched, false, 1};
}  // namespace

ListLayout PlayersListPanel::Measure() {
    ListLayout l;
    MeasurePanel(l, *Players_DataPanel, false);
    MeasureRow(l, *Players_CloneButton);
    l.ContentSpace = Players_ContentSpace;
    // The spacing goes from the panel's field into the layout; these three values come back out of
    // it.
    Players_DataPanelStarterheight = l.DataPanelStarterheight;
    Players_ContentHeight = l.ContentHeight;
    Players_Start_PosY = l.Start_PosY;
    return l;
}

void PlayersListPanel::PlaceRow(GameObject& row, const ListLayout& l, size_t k) const {
    auto* rect = row.GetComponent<RectTransform>();
    if (!rect) return;
    const size_t columns = static_cast<size_t>(std::max(1, Players_Columns));
    // A single column takes the template's horizontal anchors. The zero width delta clears the gap
    // left on a row that was placed in several columns before.
    if (columns == 1) {
        rect->anchorMin.x = Players_CloneButton->anchorMin.x;
        rect->anchorMax.x = Players_CloneButton->anchorMax.x;
        rect->sizeDelta.x = 0;
        rect->anchoredPosition = {0, l.RowY(k)};
        return;
    }
    const float column = static_cast<float>(k % columns), share = 1.f / static_cast<float>(columns);
    rect->anchorMin.x = column * share;
    rect->anchorMax.x = (column + 1) * share;
    rect->sizeDelta.x = -Players_ColumnGap;
    rect->anchoredPosition = {0, l.RowY(k / columns)};
}

void PlayersListPanel::FitRows(const ListLayout& l, size_t rows) {
    const size_t columns = static_cast<size_t>(std::max(1, Players_Columns));
    ListParts parts{*Players_CloneButton, *Players_DataPanel, Players_ScrollBarData.get()};
    // Rounded up to whole lines: 7 rows in 3 columns need (7 + 2) / 3 = 3, and no rows need 0.
    FitPanel(l, kPlayersStyle, parts, (rows + columns - 1) / columns);
}

void PlayersListPanel::SetColumns(int32_t columns) {
    Players_Columns = std::max(1, columns);
    // Before the panel and template are set only the count is kept; PlaceRow reads it when rows
    // are made.
    if (!Players_DataPanel || !Players_CloneButton) return;
    ListLayout l = Measure();
    for (size_t k = 0; k < shown_.size(); ++k)
        if (GameObject* row = shown_[k].row.get()) PlaceRow(*row, l, k);
    FitRows(l, shown_.size());
}

void PlayersListPanel::AddPlayerRow(const Player_data& player) {
    // Measured at every row, so a panel that has grown keeps its grown height afterwards.
    ListLayout l = Measure();
    ListParts parts{*Players_CloneButton, *Players_DataPanel, Players_ScrollBarData.get()};
    // The count before it is raised is the new row's index, so the first player gets 0.
    const size_t k = static_cast<size_t>(currentPlayersCount);
    GameObject& row = AddRow(l, kPlayersStyle, parts, k, std::to_string(player.id));
    PlaceRow(row, l, k);
    ++currentPlayersCount;
    SetRowText(row, 0, TextOrEmpty(player.name));
    shown_.push_back({player.id, TextOrEmpty(player.name), &row});
    if (onPlayerRowAdded) onPlayerRowAdded(row, player);
    FitRows(l, static_cast<size_t>(currentPlayersCount));
}

void PlayersListPanel::ClearPlayerRows() {
    currentPlayersCount = 0;
    shown_.clear();
    ClearRows(Players_DataPanel->gameObject());
}

void PlayersListPanel::RemovePlayer(std::vector<Player_data>& players, int32_t id) {
    auto it = std::find_if(players.begin(), players.end(),
                           [id](const Player_data& p) { return p.id == id; });
    // An unknown id leaves the caller's list as it is, and the rows are still brought in line with
    // it.
    if (it != players.end()) players.erase(it);
    ShowPlayers(players);
}

void PlayersListPanel::ShowPlayers(const std::vector<Player_data>& players) {
    ListLayout l = Measure();
    ListParts parts{*Players_CloneButton, *Players_DataPanel, Players_ScrollBarData.get()};

    // The rows that already show the list's first players stay as they are.
    auto sameRow = [&](size_t k) {
        // A row that is gone or about to go does not count as shown, so its player gets a new one.
        const ShownRow& r = shown_[k];
        const GameObject* row = r.row.get();
        return row && !row->destroyPending() && r.id == players[k].id &&
               r.name == TextOrEmpty(players[k].name);
    };
    size_t kept = 0;
    while (kept < players.size() && kept < shown_.size() && sameRow(kept)) ++kept;

    // Past them, a player shown before keeps its row (moved to its place); the rest are new.
    std::unordered_map<int32_t, GameObject*> rows;
    for (size_t k = kept; k < shown_.size(); ++k)
        if (GameObject* row = shown_[k].row.get(); row && !row->destroyPending())
            rows.emplace(shown_[k].id, row);  // an id shown twice keeps its first row
    // Read before the loop below, which takes rows out of the map.
    const bool onlyGrew = rows.empty();
    shown_.resize(kept);
    for (size_t k = kept; k < players.size(); ++k) {
        GameObject* row = nullptr;
        if (auto it = rows.find(players[k].id); it != rows.end()) {
            row = it->second;
            // Taken out once used: a second entry with the same id gets a new row, and what
            // remains belongs to players no longer listed.
            rows.erase(it);
            PlaceRow(*row, l, k);
            SetRowText(*row, 0, TextOrEmpty(players[k].name));
            shown_.push_back({players[k].id, TextOrEmpty(players[k].name), row});
        } else {
            row = &AddRow(l, kPlayersStyle, parts, k, std::to_string(players[k].id));
            PlaceRow(*row, l, k);
            SetRowText(*row, 0, TextOrEmpty(players[k].name));
            shown_.push_back({players[k].id, TextOrEmpty(players[k].name), row});
            // Only new rows are announced; a moved row keeps what the callback did to it.
            if (onPlayerRowAdded) onPlayerRowAdded(*row, players[k]);
        }
    }
    for (auto& [id, row] : rows) row->Destroy();

    // The children keep the list's order, as a rebuild leaves them; new rows go last, so a
    // list that only grew or shrank has it already.
    if (!onlyGrew) {
        GameObject& panel = Players_DataPanel->gameObject();
        // Counts the rows met in list order, passing over other children. Going from 1, 2, 3, 4 to
        // 1, 3, 4, 5 starts at 1 and finds 3, 4 and 5 in turn, so nothing moves. Going to 1, 4, 3
        // finds 4 but no 3 after it, so the rows are reordered.
        size_t next = kept;
        for (size_t i = 0; i < panel.ChildCount() && next < shown_.size(); ++i)
            if (panel.Child(i) == shown_[next].row.get()) ++next;
        if (next < shown_.size()) {
            std::vector<GameObject*> order;
            order.reserve(shown_.size());
            for (const ShownRow& r : shown_) order.push_back(r.row.get());
            panel.MoveChildrenToEnd(order);
        }
    }
    currentPlayersCount = static_cast<int32_t>(players.size());
    FitRows(l, players.size());
}

}  // namespace qm
