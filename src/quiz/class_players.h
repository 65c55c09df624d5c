// The host's players table during a class game: a row per student with its name and a remove
// control. A student whose link dropped is shown greyed until it is back; a removed one leaves
// the table (its record stays for the results).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/list_panel.h"

namespace qm {

// Template: a text child 0 for the name and a button child "Remove".
class ClassPlayersTable : public Component, public ListPanel {
    QM_COMPONENT(ClassPlayersTable, Component)
  public:
    static void BindMethods(MethodTable& t);
    ClassPlayersTable() : ListPanel(4) {}

    // A dropped student's name: grey, yet still readable on the row (its remove control stays).
    Color awayColor{0.38f, 0.41f, 0.48f, 1};
    Color presentColor{0.12f, 0.14f, 0.2f, 1};

    // Rebuilds every row from the players' data, the host's own left out.
    void Refresh();
    void SetAway(int32_t id, bool away);
    void Removed(int32_t id);
    bool IsAway(int32_t id) const;
    // The remove control of a row: the host takes that student out of the game.
    void btn_Remove(int32_t id);

  protected:
    void Start() override;

  private:
    std::vector<int32_t> away_, removed_;
};

}  // namespace qm
