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
// operation `message` (none when receiver is null).
FileManager& BuildBrowser(GameObject& parent, const kit::Anchors& a, const std::string& pattern,
                          const std::string& folder, GameObject* receiver,
                          const std::string& message);

// The question list in a panel at `a`: one row per question of the open file.
ButtonsList& BuildQuestionList(GameObject& parent, const kit::Anchors& a);

// The Teacher window of the main menu with the question-file and report screens it opens.
// Returns the Teacher window.
GameObject& BuildTeacherScreens(Device& d, GameObject& canvas, UI_NetworkManager& ui);

}  // namespace qm
