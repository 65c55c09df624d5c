// The operations the scenes bind their controls to, by the names of their targets' method tables.
// A name is checked against its target when the scene is built (kit::Bind), so a misspelt one
// fails the scene's tests instead of a click.
#pragma once

namespace qm {

// UI_NetworkManager: the main menu and the lobby.
namespace menu_op {
inline constexpr char Save_ClientName[] = "Save_ClientName";
inline constexpr char RandomPlayerName[] = "RandomPlayerName";
inline constexpr char btn_Host[] = "btn_Host";
inline constexpr char btn_Join[] = "btn_Join";
inline constexpr char Slider_PlayersCount[] = "Slider_PlayersCount";
inline constexpr char ChooseGameRule[] = "ChooseGameRule";
inline constexpr char btn_Settings[] = "btn_Settings";
inline constexpr char ChooseSetting[] = "ChooseSetting";
inline constexpr char Slider_SoundVolume[] = "Slider_SoundVolume";
inline constexpr char Save_SettingsName[] = "Save_SettingsName";
inline constexpr char btn_Create_Server[] = "btn_Create_Server";
inline constexpr char btn_RefreshServerList[] = "btn_RefreshServerList";
inline constexpr char Connect_To_Server[] = "Connect_To_Server";
inline constexpr char JoinWithCode[] = "JoinWithCode";
inline constexpr char btn_StartGame[] = "btn_StartGame";
inline constexpr char btn_Disconnect[] = "btn_Disconnect";
inline constexpr char btn_ShutDownServer[] = "btn_ShutDownServer";
inline constexpr char btn_CancelConnect[] = "btn_CancelConnect";
inline constexpr char btn_LeaveYes[] = "btn_LeaveYes";
inline constexpr char btn_Quit[] = "btn_Quit";
inline constexpr char Active_Disactive_about[] = "Active_Disactive_about";
inline constexpr char Active_Disactive_language[] = "Active_Disactive_language";
// Sent by a window's animation to its receiver when a clip ends.
inline constexpr char AnimationHasBeenFinished[] = "AnimationHasBeenFinished";
inline constexpr char OpenUrl[] = "OpenUrl";
inline constexpr char SendEmail[] = "SendEmail";
// Menu_LevelItem, LanguagesManager and PlayersTable, on the menu's level tiles, language
// buttons and lobby table.
inline constexpr char StartGame[] = "StartGame";
inline constexpr char ChangeAppLanguage[] = "ChangeAppLanguage";
inline constexpr char btn_RefreshList[] = "btn_RefreshList";
// QuestionsChoice: the create window's questions.
inline constexpr char ChooseQuestionsFile[] = "ChooseQuestionsFile";
inline constexpr char ChooseWorkingBank[] = "ChooseWorkingBank";
inline constexpr char ShowChoice[] = "ShowChoice";
}  // namespace menu_op

// CreateEditManager: the teacher's question files and reports; FileManager and
// ButtonsList_students on their browsers and the host's report save.
namespace editor_op {
inline constexpr char RequestLeave[] = "RequestLeave";
inline constexpr char CreateFile[] = "CreateFile";
inline constexpr char ShowImport[] = "ShowImport";
inline constexpr char ImportFile[] = "ImportFile";
// Sent by a browser with the chosen file's path.
inline constexpr char SelectedFile[] = "SelectedFile";
inline constexpr char NewQuestion[] = "NewQuestion";
inline constexpr char EditQuestion[] = "EditQuestion";
inline constexpr char AddQuestion[] = "AddQuestion";
inline constexpr char RemoveQuestion[] = "RemoveQuestion";
inline constexpr char CloseWindow[] = "CloseWindow";
inline constexpr char SaveFile[] = "SaveFile";
inline constexpr char SaveChanges_Save[] = "SaveChanges_Save";
inline constexpr char SaveChanges_Discard[] = "SaveChanges_Discard";
inline constexpr char SaveChanges_Cancel[] = "SaveChanges_Cancel";
// Sent by the reports' browser with the chosen report's path.
inline constexpr char LoadRepoartFile[] = "LoadRepoartFile";
inline constexpr char ExportTXT[] = "ExportTXT";
inline constexpr char ExportCSV[] = "ExportCSV";
inline constexpr char ExportQuestionsCSV[] = "ExportQuestionsCSV";
inline constexpr char ExportPDF[] = "ExportPDF";
inline constexpr char ButtonBack[] = "ButtonBack";
inline constexpr char MoveQuestionUp[] = "MoveQuestionUp";
inline constexpr char MoveQuestionDown[] = "MoveQuestionDown";
inline constexpr char DuplicateQuestion[] = "DuplicateQuestion";
inline constexpr char RenameFile[] = "RenameFile";
inline constexpr char DeleteFile[] = "DeleteFile";
inline constexpr char ConfirmFile_Yes[] = "ConfirmFile_Yes";
inline constexpr char ConfirmFile_No[] = "ConfirmFile_No";
}  // namespace editor_op

// Network_GameManager's controls in the game scene, and ClassPlayersTable's.
namespace game_op {
inline constexpr char Send_Answer_To_Others[] = "Send_Answer_To_Others";
inline constexpr char btn_SoundMute[] = "btn_SoundMute";
inline constexpr char Back_MainMenu[] = "Back_MainMenu";
inline constexpr char btn_BackToScores[] = "btn_BackToScores";
inline constexpr char Send_Networking_RestartGame[] = "Send_Networking_RestartGame";
inline constexpr char RestartGame[] = "RestartGame";
inline constexpr char btn_NextLevel[] = "btn_NextLevel";
inline constexpr char btn_Rejoin[] = "btn_Rejoin";
inline constexpr char Send_Question_To_Cients[] = "Send_Question_To_Cients";
inline constexpr char Refresh[] = "Refresh";
}  // namespace game_op

}  // namespace qm
