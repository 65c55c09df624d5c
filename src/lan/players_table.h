// The connected players table: the connection manager's players, one row each with the player's
// id and name. It fills itself when first shown and again at every press of its refresh control;
// between refreshes it shows what it showed. Reads the players' data; knows nothing of the
// network that fills it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"
#include "engine/list_panel.h"

namespace qm {

// Template: two text children, 0 for the id and 1 for the name.
class PlayersTable : public Component, public ListPanel {
    QM_COMPONENT(PlayersTable, Component)
  public:
    static PlayersTable* instance(Device& d) { return InstanceOf<PlayersTable>(d); }
    static void BindMethods(MethodTable& t);
    PlayersTable() : ListPanel(1) {}

    // Layout numbers of the removal by id.
    float Players_Start_PosY = 0, Players_ContentHeight = 0, Players_DataPanelStarterheight = 0;
    int32_t Players_ContentSpace = 1;
    // The players' data list itself, taken at every refresh; not a copy.
    std::vector<Player_data>* Items_Data = nullptr;
    int32_t currentPCount = 0;  // lowered by each removal by id, changed by nothing else

    // Rebuilds every row from the current players' data.
    void btn_RefreshList();
    void ClearButtons() { RemoveRows(); }
    // Takes away the row showing that id and closes the gap; the players' data is not touched,
    // so the next refresh shows it in full again.
    void Remove_FromPlayers_List(int32_t id);

  protected:
    void Awake() override;
    void Start() override { btn_RefreshList(); }  // the refresh measures the panel and template
};

}  // namespace qm
