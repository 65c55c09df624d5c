// The question editor and the report viewer: creates, opens, edits and saves question files
// (".qen") through a file browser and the question list; opens report files (".rpt") into the
// players' data and exports them as text, CSV (by answer or by question) or PDF. Whatever it loads
// or changes also goes into the current scene's question bank, so a host's automatic draws use the
// opened file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editor/buttons_list.h"
#include "editor/file_manager.h"
#include "editor/questions_list.h"
#include "editor/students_list.h"
#include "engine/engine.h"

namespace qm {

// Why a typed file name cannot be used, or "" when it can: empty, "." or "..", or holding a
// path separator (a name must never reach outside the folder shown).
std::string FileNameProblem(const std::string& name, bool arabic);

class CreateEditManager : public Component {
    QM_COMPONENT(CreateEditManager, Component)
  public:
    static void BindMethods(MethodTable& t);
    static constexpr const char* extension_question_File = ".qen";
    static constexpr const char* extension_report_File = ".rpt";
    // 0 is a question without a time limit.
    static constexpr int32_t kMinTime = 0, kMaxTime = 3600;
    static constexpr size_t kUndoSteps = 100;

    // --- the editor
    Ref<FileManager> fManager;
    Ref<ButtonsList> bList;
    Ref<GameObject> EditQuestionWindow;
    Ref<InputField> SaveFileName;
    Ref<InputField> input_question, input_answer_1, input_answer_2, input_answer_3, input_answer_4,
        input_counter;
    Ref<Image> BtnSave;  // optional
    Color NeedToSaveTheFileColor{0.96f, 0.55f, 0.2f, 1};
    Color currentNormalColor;
    std::optional<std::string> filepath;  // the open question file; none until one is chosen
    bool EditMode = false;
    int32_t selectedRecord = 0;

    // --- the reports
    Ref<GameObject> OpenReportFileWindow;
    Ref<FileManager> fReportManager;
    Ref<ButtonsList_students> bStudents;
    Ref<ButtonsList_questions> bQuestions;  // the report by question, beside the students
    Ref<InputField> ExportCSBInputFileName;
    Ref<GameObject> ExportReportFileWindow;

    // --- what the screens add
    Ref<Text> StatusText;               // one line of what became of the editor's last step
    Ref<Text> ReportStatusText;         // the same for opening reports
    Ref<Text> ExportStatusText;         // and for exports
    Ref<GameObject> BtnRemove;          // shown only while a question is edited
    Ref<GameObject> EditTools;          // moving and duplicating: also only while editing
    Ref<Text> FormError;                // why the form cannot be stored
    Ref<Text> OpenFileName;             // the open question file's name
    Ref<GameObject> NoFileHint;         // shown while no file is open
    Ref<GameObject> SaveChangesWindow;  // "Save changes?" before unsaved changes would go
    Ref<GameObject> EditorScreen, ReportsScreen;  // left by RequestLeave
    // "Rename …?" / "Delete …?" before the open file is renamed or deleted, with ConfirmText its
    // question; ConfirmFile_Yes and ConfirmFile_No are its buttons.
    Ref<GameObject> ConfirmFileWindow;
    Ref<Text> ConfirmFileText;
    // Import: a .csv or .txt of the browser's folder (ImportFileName), an empty CSV time taking
    // ImportTime; ImportReport says per bad line why nothing was imported.
    Ref<GameObject> ImportWindow;
    Ref<InputField> ImportFileName, ImportTime;
    Ref<Text> ImportReport;

    void CreateFile();
    void SelectedFile(std::string path);
    void EmptyFields();
    // Shows the form for a new question.
    void NewQuestion();
    void AddQuestion();
    void RemoveQuestion();
    void CloseWindow();
    void SaveFile();
    void LoadFile();
    void ConvertQuetionsToQuestionList(std::vector<Btn_Data> d);
    // Fills the form from a row of the question list (its edit mode).
    void EditQuestion(Btn_Data data, int32_t index);
    bool unsaved() const { return unsaved_; }

    // The edited question one place up or down (the form goes on editing it), a copy of it
    // after it, and the list as it was before its last change (Ctrl+Z).
    void MoveQuestionUp();
    void MoveQuestionDown();
    void DuplicateQuestion();
    void Undo();
    // The open file renamed to the name typed in SaveFileName, or deleted: each asks first.
    void RenameFile();
    void DeleteFile();
    void ConfirmFile_Yes();
    void ConfirmFile_No();
    void ShowImport();
    // All of a list's questions into the open file (saving is the teacher's), or with no file
    // open into a new file named after the list; none of them when a line is bad.
    void ImportFile();

    // Leaves the editor or report screen, asking first when there are unsaved changes.
    void RequestLeave();
    void SaveChanges_Save();
    void SaveChanges_Discard();
    void SaveChanges_Cancel();

    void LoadRepoartFile(std::string path);
    void Load_Repoart_File(std::string _path);
    void ExportTXT(Ref<Text> path);
    void ExportCSV(Ref<Text> path);
    // The by-question table as CSV ("NAME questions.csv"), and the whole report for printing.
    void ExportQuestionsCSV(Ref<Text> path);
    void ExportPDF(Ref<Text> path);
    static std::string GetClientResult(const Player_data& data);

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void Update() override;
    // Only the back key: input wakes a device anyway.
    int64_t NextUpdateMicros() const override { return INT64_MAX; }

  private:
    enum class Pending { None, Leave, Open, Quit };
    enum class FileAction { None, Rename, Delete };
    bool Arabic() const;
    void Say(const Ref<Text>& where, const std::string& english, const std::string& arabic);
    void MarkUnsaved();
    // How many questions the open file has, and whether that is saved.
    void SayCount(bool changed);
    void MarkSaved();
    void OpenNow(std::string path);
    // Before every change of the list: what Undo goes back to.
    void RememberForUndo();
    // After a change of the list: rows, bank, colour and count.
    void ListChanged();
    void MoveEdited(int32_t by);
    void Ask(FileAction action, const std::string& english, const std::string& arabic);
    void RenameNow();
    void DeleteNow();
    void CloseFile();
    std::optional<std::vector<Btn_Data>> ReadQuestionsAt(const std::string& path);
    void ShowQuestions(std::vector<Btn_Data> list);
    void Leave();
    // Whether the application may quit now; else Save changes? is asked first.
    bool RequestQuit();
    void CarryOutPending();
    // The export's file, or nullopt after saying why not.
    std::optional<std::string> ExportPath(const Ref<Text>& path, const char* extension);
    void Export(const std::string& file, const std::string& contents);

    bool unsaved_ = false;
    bool guardsQuit_ = false;
    Pending pending_ = Pending::None;
    std::string pendingPath_;
    std::vector<std::vector<Btn_Data>> undo_;
    std::vector<Btn_Data> saved_;  // the list as the file holds it
    FileAction fileAction_ = FileAction::None;
    std::string renameTo_;
};

}  // namespace qm
