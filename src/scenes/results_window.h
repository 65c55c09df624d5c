// The two lists of the end window of a class game: the results table (a row per player) and the
// answers of this device's player, each in a scroll view under a line of captions.
#pragma once

#include "engine/engine.h"
#include "editor/result_lists.h"

namespace qm {

struct ResultListsView {
    ButtonsList_players_scores& table;
    ButtonsList_student_score& answers;
};

// Builds both lists into the end window's card, between its title and its buttons.
ResultListsView BuildResultLists(GameObject& card);

}  // namespace qm
