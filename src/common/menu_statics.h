// What the main menu shares with the rest of the game: the lobby screen's name field and the flag
// that opens the level window when the menu starts. One set per device.
#pragma once

#include "engine/device.h"
#include "engine/ui.h"

namespace qm {

struct MenuStatics {
    Ref<InputField> PlayerName_input;  // the lobby screen's player name field
    bool openLevelsWindow = false;
    std::string GamePlayScene = "QuizScene";
};

inline MenuStatics& Menu(Device& d) {
    return d.Statics<MenuStatics>();
}

}  // namespace qm
