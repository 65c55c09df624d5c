#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/records.h"
#include "engine/list_panel.h"

namespace qm {

// The lobby's players list: one row added per joining player, named by the player's id, instead
// of a rebuild. A lobby component owns one (or derives from it) to get the Players_ fields. With
// more than one column the rows fill a grid line by line, each cell an equal share of the
// panel's width.
class PlayersListPanel {
  public:
    virtual ~PlayersListPanel() = default;

    Ref<RectTransform> Players_CloneButton, Players_DataPanel;
    Ref<Scrollbar> Players_ScrollBarData;
    float Players_Start_PosY = 0, Players_ContentHeight = 0, Players_DataPanelStarterheight = 0;
    int32_t Players_ContentSpace = 1;
    int32_t currentPlayersCount = 0;
    int32_t Players_Columns = 1;
    float Players_ColumnGap = 0;   // between two cells of a line, in reference units
    size_t Players_NameChars = 0;  // a longer name is cut with an ellipsis; 0: never cut

    // Lays the shown rows out again in that many columns.
    void SetColumns(int32_t columns);

    // A row below the others showing the player's name in its first child text.
    void AddPlayerRow(const Player_data& player);
    // currentPlayersCount = 0 and the rows go (the template stays).
    void ClearPlayerRows();
    // Removes the first entry with that id from `players` (none: nothing), then shows every
    // remaining entry in order.
    void RemovePlayer(std::vector<Player_data>& players, int32_t id);
    // Shows exactly these players, in order, as clearing and adding a row for each would, but
    // keeping the rows of players already shown: a list that changes by one player costs one row.
    void ShowPlayers(const std::vector<Player_data>& players);

    // A row made for a player, after its name is set.
    std::function<void(GameObject& row, const Player_data& player)> onPlayerRowAdded;

  private:
    void PlaceRow(GameObject& row, const ListLayout& l, size_t k) const;
    void FitRows(const ListLayout& l, size_t rows);
    // The panel and row measured now (a panel that has grown keeps its grown height), with the
    // Players_ fields set from them.
    ListLayout Measure();

    // What the rows show, in order, so that a list that only grew is seen in one pass.
    struct ShownRow {
        int32_t id;
        std::string name;
        Ref<GameObject> row;
    };
    std::vector<ShownRow> shown_;
};

}  // namespace qm
