/*
 * Turns the shared players' data into clickable rows and into a saved report. Add_Buttons gives
 * each row's click its own copy of the player's record; the click brings that copy to
 * OnButtonClick by name, which hands it to the answers list and shows that list. SaveFile doesn't
 * use the rows: it writes the shared data into the folder the file browser shows.
 */
#include "editor/students_list.h"

#include <algorithm>

#include "common/lan_statics.h"
#include "editor/create_edit_manager.h"
#include "engine/files.h"
#include "questions/stored_files.h"

namespace qm {

namespace {
constexpr ListStyle kStyle{RowShape::Stretched, true, 1};
}  // namespace

void ButtonsList_students::BindMethods(MethodTable& t) {
    t.Bind("Prepare", &ButtonsList_students::Prepare);
    t.Bind("Add_Buttons", &ButtonsList_students::Add_Buttons);
    t.Bind("ClearButtons", &ButtonsList_students::ClearButtons);
    t.Bind("OnButtonClick", &ButtonsList_students::OnButtonClick);
    t.Bind("SaveFile", &ButtonsList_students::SaveFile);
}

std::string ButtonsList_students::GetClientResult(const Player_data& data) {
    return StudentResult(data);
}

void ButtonsList_students::Add_Buttons() {
    const std::vector<Player_data>& players = Lan(device()).PlayersData;
    Rebuild(kStyle, players.size(), [&](GameObject& row, size_t k) {
        SetRowText(row, 0, TextOrEmpty(players[k].name));
        SetRowText(row, 1, GetClientResult(players[k]));
        // The click gets the record as it is now, its answers included.
        Player_data copy = players[k];
        // Questions is a shared pointer, so copying the record alone would leave the click reading
        // the live answers.
        if (copy.Questions)
            copy.Questions = std::make_shared<std::vector<Question_form>>(*copy.Questions);
        if (auto* b = row.GetComponent<Button>())
            b->onClick.AddCall(*this, "OnButtonClick", {std::move(copy)});
    });
}

void ButtonsList_students::OnButtonClick(Player_data data) {
    QM_ASSERT(studentScore, "the students list needs its answers list");
    if (StudentName)
        StudentName->text =
            (device().settings().GetInt("language") == 1 ? "إجابات " : "Answers of ") +
            TextOrEmpty(data.name);
    // The record is moved only after its name was read above, and is set before the list is shown,
    // because that list's own Start builds from StudentData too.
    studentScore->StudentData = std::move(data);
    studentScore->Prepare();
    studentScore->Add_Buttons();
    studentScore->gameObject().SetActive(true);
}

void ButtonsList_students::SaveFile() {
    if (!fManager) return;
    const bool arabic = device().settings().GetInt("language") == 1;
    auto say = [&](const std::string& en, const std::string& ar) {
        if (StatusText) StatusText->text = arabic ? ar : en;
    };
    std::string name = SaveFileName ? SaveFileName->text() : "";
    // A check that fails returns with the browser still open, so the name or folder can be
    // corrected and the save tried again. The text is already in the chosen language, hence passed
    // twice.
    if (std::string why = FileNameProblem(name, arabic); !why.empty()) return say(why, why);
    std::string folder = fManager->FolderShown();
    if (folder.empty())
        return say("Open a folder first, then save into it", "افتح مجلداً أولاً ثم احفظ فيه");
    std::string file = name + CreateEditManager::extension_report_File;
    std::string path = folder + "/" + file;
    if (FileExists(path))
        return say(file + " already exists: choose another name",
                   file + " موجود من قبل: اختر اسماً آخر");
    // The data is read at this moment, so the report can hold newer results than the rows show.
    if (auto r = WriteFileAtomic(path, WriteReport(Lan(device()).PlayersData)); !r) {
        device().log().Error("Cannot save " + path + ": " + r.error());
        return say("Not saved: " + r.error(), "لم يُحفظ: " + r.error());
    }
    say("Saved " + file, "حُفظ " + file);
    fManager->gameObject().SetActive(false);
}

}  // namespace qm
