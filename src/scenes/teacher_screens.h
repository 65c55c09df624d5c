// The teacher's screens: a file browser panel, the question list, the question form and the
// "Save changes?" window, put together into the main menu's question-file and report screens
// and reused by the host's panels of the game scene.
#pragma once

#include <string>

#include "editor/create_edit_manager.h"
#include "engine/engine.h"
#include "scenes/ui_kit.h"

namespace qm {

class UI_NetworkManager;

// Folders of the data folder where the teacher's files go unless the teacher walks elsewhere.
inline constexpr const char* kQuestionsFolder = "Questions";
inline constexpr const char* kReportsFolder = "Reports";

// A browser in a panel at `a` of `parent`: where it is, the entries, and an Up button. It starts
// in `folder` of the data folder (made if missing) and hands a chosen file to `receiver`'s
// operation `message` (none when receiver is null). The browser component goes on `holder` when
// given, so that what hides the browser (a save done) hides that object.
FileManager& BuildBrowser(GameObject& parent, const kit::Anchors& a, const std::string& pattern,
                          const std::string& folder, GameObject* receiver,
                          const std::string& message, GameObject* holder = nullptr);

// The question list in a panel at `a`: one row per question of the open file.
ButtonsList& BuildQuestionList(GameObject& parent, const kit::Anchors& a);

// The host's panels of a class game: a Questions button in the top bar's free lives slot opening
// a question-file browser with the question list in send mode (a click sends that question to
// every player now; an opened file feeds the bank), a Restart button in the game's menu window,
// and Save report in the end window. All shown to the host only: they follow `hostMarker`, an
// object the quiz controller shows on the host alone.
struct HostPanelsParts {
    GameObject& canvas;
    GameObject& topBar;
    GameObject& menuCard;       // the card of the window the Menu button opens
    GameObject& restartWindow;  // RestartGameWindow
    GameObject& endCard;        // the end window's card
    GameObject& hostMarker;
    Component& quizController;  // takes Send_Question_To_Cients and Send_Networking_RestartGame
};
void BuildHostPanels(const HostPanelsParts& p);

// The Teacher window of the main menu with the question-file and report screens it opens.
// Returns the Teacher window.
GameObject& BuildTeacherScreens(Device& d, GameObject& canvas, UI_NetworkManager& ui);

}  // namespace qm
