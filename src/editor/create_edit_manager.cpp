/*
 * Drives the question editor and the report screen: opens, edits, saves, renames and deletes
 * question files, imports lists and exports reports. The working copy is bList->Buttons_Data;
 * saved_ mirrors what the file on disk holds, and comparing the two decides unsaved_. An edit
 * takes a snapshot with RememberForUndo, changes the list, then calls ListChanged, which rebuilds
 * the rows, updates the saved mark and feeds the question bank. Opening another file, leaving or
 * quitting with unsaved changes is parked in pending_ until the save-changes window is answered,
 * and CarryOutPending then finishes it.
 */
#include "editor/create_edit_manager.h"

#include <charconv>
#include <filesystem>

#include "common/lan_statics.h"
#include "engine/files.h"
#include "print/report_pdf.h"
#include "questions/question_import.h"
#include "questions/questions_list.h"
#include "questions/report_export.h"
#include "questions/report_questions.h"
#include "questions/stored_files.h"

namespace qm {

namespace {

// Cuts blanks, tabs and line ends from both ends; a text of nothing else gives an empty string.
// Most callers use it only to test for emptiness and keep the text as typed.
std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// A decimal int32 with blanks around it and an optional sign.
std::optional<int32_t> ParseCounter(const std::string& text) {
    std::string t = Trimmed(text);
    // from_chars takes a minus sign but no plus, so a leading plus is dropped first: " +30 "
    // becomes "30" and gives 30.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    int32_t v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up: "12s" stops at the s and is refused, as is "3000000000",
    // which does not fit an int32. Range limits are left to the callers.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
    return v;
}

// A field that is not connected reads as empty, so the checks that follow report it like one left
// blank.
std::string FieldText(const Ref<InputField>& f) {
    return f ? f->text() : std::string();
}

void SetField(const Ref<InputField>& f, std::string v) {
    if (f) f->SetText(std::move(v));
}

// The part after the last slash, for messages: "/home/q/week1.txt" gives "week1.txt". A path
// without a slash comes back whole.
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Returns the reason a name is refused, in the language asked for, or an empty string when it can
// be used. Refusing slashes and the dot names keeps the result inside the folder the caller puts
// in front. The extension is not part of the name; callers that need one add it.
std::string FileNameProblem(const std::string& name, bool arabic) {
    if (Trimmed(name).empty()) return arabic ? "اكتب اسماً للملف" : "Type a name for the file";
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        return arabic ? "لا يمكن أن يحتوي الاسم على / أو \\ ولا أن يكون . أو .."
                      : "A name cannot hold / or \\, nor be . or ..";
    return "";
}

// Each method is bound under its own name, odd spellings included. The name is a plain string, so
// the compiler does not notice when a method is renamed and its string is not.
void CreateEditManager::BindMethods(MethodTable& t) {
    t.Bind("CreateFile", &CreateEditManager::CreateFile);
    t.Bind("SelectedFile", &CreateEditManager::SelectedFile);
    t.Bind("EmptyFields", &CreateEditManager::EmptyFields);
    t.Bind("NewQuestion", &CreateEditManager::NewQuestion);
    t.Bind("AddQuestion", &CreateEditManager::AddQuestion);
    t.Bind("RemoveQuestion", &CreateEditManager::RemoveQuestion);
    t.Bind("CloseWindow", &CreateEditManager::CloseWindow);
    t.Bind("SaveFile", &CreateEditManager::SaveFile);
    t.Bind("LoadFile", &CreateEditManager::LoadFile);
    t.Bind("ConvertQuetionsToQuestionList", &CreateEditManager::ConvertQuetionsToQuestionList);
    t.Bind("EditQuestion", &CreateEditManager::EditQuestion);
    t.Bind("RequestLeave", &CreateEditManager::RequestLeave);
    t.Bind("SaveChanges_Save", &CreateEditManager::SaveChanges_Save);
    t.Bind("SaveChanges_Discard", &CreateEditManager::SaveChanges_Discard);
    t.Bind("SaveChanges_Cancel", &CreateEditManager::SaveChanges_Cancel);
    t.Bind("LoadRepoartFile", &CreateEditManager::LoadRepoartFile);
    t.Bind("Load_Repoart_File", &CreateEditManager::Load_Repoart_File);
    t.Bind("ExportTXT", &CreateEditManager::ExportTXT);
    t.Bind("ExportCSV", &CreateEditManager::ExportCSV);
    t.Bind("ExportQuestionsCSV", &CreateEditManager::ExportQuestionsCSV);
    t.Bind("ExportPDF", &CreateEditManager::ExportPDF);
    t.Bind("MoveQuestionUp", &CreateEditManager::MoveQuestionUp);
    t.Bind("MoveQuestionDown", &CreateEditManager::MoveQuestionDown);
    t.Bind("DuplicateQuestion", &CreateEditManager::DuplicateQuestion);
    t.Bind("Undo", &CreateEditManager::Undo);
    t.Bind("RenameFile", &CreateEditManager::RenameFile);
    t.Bind("ShowImport", &CreateEditManager::ShowImport);
    t.Bind("ImportFile", &CreateEditManager::ImportFile);
    t.Bind("DeleteFile", &CreateEditManager::DeleteFile);
    t.Bind("ConfirmFile_Yes", &CreateEditManager::ConfirmFile_Yes);
    t.Bind("ConfirmFile_No", &CreateEditManager::ConfirmFile_No);
}

void CreateEditManager::Awake() {
    // Remembered before anything can colour the button.
    if (BtnSave) currentNormalColor = BtnSave->color;
}

void CreateEditManager::Start() {
    // Takes the colour again in case it changed since Awake, but not once MarkUnsaved has painted
    // the button: the warning colour would then become the normal one.
    if (BtnSave && !unsaved_) currentNormalColor = BtnSave->color;
    // The browsers say on this screen's status line why a click opened nothing.
    if (fManager && !fManager->StatusText) fManager->StatusText = StatusText;
    if (fReportManager && !fReportManager->StatusText)
        fReportManager->StatusText = ReportStatusText;
    // Only the editor screen holds changes that quitting would lose.
    if (EditorScreen) {
        // The guard returns true to let the program quit. If the reference no longer holds a
        // manager there is nothing left to ask, so quitting is allowed.
        Ref<CreateEditManager> self = this;
        device().platform().quitGuard = [self] { return !self || self->RequestQuit(); };
        guardsQuit_ = true;
    }
}

void CreateEditManager::OnDestroy() {
    // Only the manager that installed the guard removes it; one without an EditorScreen must not
    // clear a guard it did not set.
    if (guardsQuit_) device().platform().quitGuard = nullptr;
}

// Setting value 1 is Arabic and everything else falls back to English. It is read afresh on each
// call, so a language change shows from the next message on.
bool CreateEditManager::Arabic() const {
    return const_cast<CreateEditManager*>(this)->device().settings().GetInt("language") == 1;
}

// Puts a message in one of the two languages on a status line. A missing text field makes it a
// no-op, so callers need not test for one.
void CreateEditManager::Say(const Ref<Text>& where, const std::string& english,
                            const std::string& arabic) {
    if (where) where->text = Arabic() ? arabic : english;
}

void CreateEditManager::Update() {
    // Undo works only while the editor screen is showing, since it changes the list that screen
    // edits.
    if (device().input().GetKeyDown(Key::Undo) && EditorScreen && EditorScreen->activeInHierarchy())
        Undo();
    // From here on the order of the tests is the stacking order of the windows: confirmation,
    // import, save changes, question form, export, then the detail panels, the browsers and at
    // last the screen itself. A new window has to be put in at its own depth, or the key closes
    // something beneath it.
    if (!device().input().GetKeyDown(Key::Escape)) return;
    // The topmost thing open takes the back key, and only it.
    if (ConfirmFileWindow && ConfirmFileWindow->activeInHierarchy()) return ConfirmFile_No();
    if (ImportWindow && ImportWindow->activeInHierarchy()) return ImportWindow->SetActive(false);
    if (SaveChangesWindow && SaveChangesWindow->activeInHierarchy()) return SaveChanges_Cancel();
    if (EditQuestionWindow && EditQuestionWindow->activeInHierarchy()) return CloseWindow();
    if (ExportReportFileWindow && ExportReportFileWindow->activeInHierarchy()) {
        ExportReportFileWindow->SetActive(false);
        return;
    }
    if (bStudents && bStudents->studentScore &&
        bStudents->studentScore->gameObject().activeInHierarchy()) {
        bStudents->studentScore->gameObject().SetActive(false);
        return;
    }
    if (bQuestions && bQuestions->answers &&
        bQuestions->answers->gameObject().activeInHierarchy()) {
        bQuestions->answers->gameObject().SetActive(false);
        return;
    }
    // The question browser is asked before the report browser. One that sets HandlesBackKey is
    // passed over here, so a single key press does not take it up two folders.
    for (FileManager* fm : {fManager.get(), fReportManager.get()})
        // Up a folder only below the one the browser opens in: there the screen goes back.
        if (fm && fm->gameObject().activeInHierarchy() && !fm->HandlesBackKey &&
            fm->ListPath.size() > 1) {
            fm->ButtonBack();
            return;
        }
    if ((EditorScreen && EditorScreen->activeInHierarchy()) ||
        (ReportsScreen && ReportsScreen->activeInHierarchy()))
        RequestLeave();
}

// ---- question files

void CreateEditManager::CreateFile() {
    // Makes an empty question file in the folder shown. It does not open it: the file on screen
    // and its unsaved changes stay as they are, and the user picks the new file from the browser.
    if (!fManager) return;
    std::string name = FieldText(SaveFileName);
    if (std::string why = FileNameProblem(name, Arabic()); !why.empty()) {
        if (StatusText) StatusText->text = why;
        return;
    }
    std::string folder = fManager->FolderShown();
    if (folder.empty()) {
        Say(StatusText, "Open a folder first, then create the file in it",
            "افتح مجلداً أولاً ثم أنشئ الملف فيه");
        return;
    }
    std::string path = folder + "/" + name + extension_question_File;
    // Writing an empty list over a file would lose its questions.
    if (FileExists(path)) {
        Say(StatusText,
            name + extension_question_File + " already exists: open it, or choose another name",
            name + extension_question_File + " موجود من قبل: افتحه أو اختر اسماً آخر");
        return;
    }
    // The new file holds a properly written empty list rather than zero bytes, so that
    // ReadQuestionFile gets the format it expects when the file is opened.
    if (auto r = WriteFileAtomic(path, WriteQuestionFile({})); !r) {
        device().log().Error("Cannot create " + path + ": " + r.error());
        Say(StatusText, "Could not create the file: " + r.error(),
            "تعذّر إنشاء الملف: " + r.error());
        return;
    }
    Say(StatusText, "Created " + name + extension_question_File,
        "أُنشئ الملف " + name + extension_question_File);
    fManager->AddContents();
}

// Resets the time and the last report each time the window opens, but leaves the file name, so a
// list that was corrected can be tried again without typing it.
void CreateEditManager::ShowImport() {
    SetField(ImportTime, std::to_string(kDefaultImportTime));
    if (ImportReport) ImportReport->text.clear();
    if (ImportWindow) ImportWindow->SetActive(true);
}

// Reads a list from the folder shown. With a question file open, its questions are added to the
// end of the list in memory and still have to be saved; with none open, a new file is written and
// opened. All checks on the input come before the first change, so a refused import leaves list
// and disk untouched.
void CreateEditManager::ImportFile() {
    if (!fManager) return;
    const std::string folder = fManager->FolderShown();
    const std::string name = Trimmed(FieldText(ImportFileName));
    const bool csv = IsCsvName(name);
    // More than four characters means something stands before the extension; ".txt" alone would
    // leave an empty name for the new file.
    const bool txt = name.size() > 4 && (name.ends_with(".txt") || name.ends_with(".TXT"));
    if (folder.empty())
        return Say(ImportReport, "Open a folder first, then import a list from it",
                   "افتح مجلداً أولاً ثم استورد قائمة منه");
    if (std::string why = FileNameProblem(name, Arabic()); !why.empty()) {
        if (ImportReport) ImportReport->text = why;
        return;
    }
    if (!csv && !txt)
        return Say(ImportReport, "Name a .csv or .txt file of the folder shown",
                   "اكتب اسم ملف ‎.csv أو ‎.txt من المجلد المعروض");
    // The time is checked for both kinds, although only the CSV reader is given it. ParseCounter's
    // result is tested before it is read, as it is empty for text that is no number.
    const auto time = ParseCounter(FieldText(ImportTime));
    if (!time || *time < kMinTime || *time > kMaxTime)
        return Say(ImportReport, "The time must be a whole number of seconds from 0 to 3600",
                   "يجب أن يكون الوقت عدداً صحيحاً من الثواني بين 0 و3600");
    const std::string path = folder + "/" + name;
    if (!FileExists(path))
        return Say(ImportReport, name + " is not in the folder shown",
                   "الملف " + name + " ليس في المجلد المعروض");
    auto bytes = ReadFileBytes(path);
    if (!bytes)
        return Say(ImportReport, "Could not read " + name + ": " + bytes.error(),
                   "تعذّرت قراءة " + name + ": " + bytes.error());
    // A view into bytes, not a copy: bytes has to outlive the parsing below.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    QuestionImport read = csv ? ImportQuestionCsv(text, *time) : ImportQuestionList(text);
    // All or nothing: a single fault stops the import, and every fault is listed at once so the
    // user can correct them in one go.
    if (!read.faults.empty()) {
        std::string lines;
        for (const ImportFault& f : read.faults) lines += f.where + ": " + f.reason + "\n";
        return Say(ImportReport, lines + "Nothing was imported.", lines + "لم يُستورد شيء.");
    }
    if (read.questions.empty())
        return Say(ImportReport, name + " holds no questions", "لا يحتوي " + name + " على أسئلة");
    std::vector<Btn_Data> added;
    for (const Question_Data& q : read.questions) added.push_back(ToBtnData(q));
    const std::string count = std::to_string(added.size());
    if (filepath && bList) {
        // The snapshot comes before the insert, so one Undo takes the whole import back out.
        RememberForUndo();
        bList->Buttons_Data.insert(bList->Buttons_Data.end(), added.begin(), added.end());
        ListChanged();
        if (ImportWindow) ImportWindow->SetActive(false);
        return Say(StatusText,
                   "Imported " + count + " questions from " + name + "; save to keep them",
                   "استُورد " + count + " سؤالاً من " + name + "؛ احفظ للإبقاء عليها");
    }
    // Drops the four characters of the extension: "week1.txt" gives "week1", and the new question
    // file is named after it.
    const std::string stem = name.substr(0, name.size() - 4);
    const std::string made = folder + "/" + stem + extension_question_File;
    // Never over a file that already holds questions.
    if (FileExists(made))
        return Say(ImportReport,
                   stem + extension_question_File + " already exists: open it, then import",
                   stem + extension_question_File + " موجود من قبل: افتحه ثم استورد");
    if (auto r = WriteFileAtomic(made, WriteQuestionFile(added)); !r)
        return Say(ImportReport, "Could not create the file: " + r.error(),
                   "تعذّر إنشاء الملف: " + r.error());
    fManager->AddContents();
    if (ImportWindow) ImportWindow->SetActive(false);
    // Opening ends in SayCount, which writes to the same status line. The import message therefore
    // has to come after it, or it would be replaced by the count.
    OpenNow(made);
    Say(StatusText, "Imported " + count + " questions into " + stem + extension_question_File,
        "استُورد " + count + " سؤالاً إلى " + stem + extension_question_File);
}

void CreateEditManager::SelectedFile(std::string path) {
    // Switching to a different file with unsaved changes has to wait: the path is kept until
    // SaveChanges_Save or SaveChanges_Discard reaches CarryOutPending. SaveChanges_Cancel drops
    // the request.
    if (unsaved_ && filepath != path) {
        pending_ = Pending::Open;
        pendingPath_ = std::move(path);
        if (SaveChangesWindow) SaveChangesWindow->SetActive(true);
        return;
    }
    OpenNow(std::move(path));
}

// The questions of a file, or nothing after saying why (missing, unreadable, another kind).
std::optional<std::vector<Btn_Data>> CreateEditManager::ReadQuestionsAt(const std::string& path) {
    if (!FileExists(path)) {
        device().log().Info("File not found!");
        Say(StatusText, "File not found!", "الملف غير موجود!");
        return std::nullopt;
    }
    auto bytes = ReadFileBytes(path);
    // A failed read is turned into the same kind of result as a failed decode, so one branch
    // handles both. The log gets the exact reason, the status line only the file's name.
    auto list =
        bytes ? ReadQuestionFile(*bytes) : Result<std::vector<Btn_Data>>(Error{bytes.error()});
    if (!list) {
        device().log().Warning(path + ": " + list.error());
        Say(StatusText, BaseName(path) + " is not a question file",
            BaseName(path) + " ليس ملف أسئلة");
        return std::nullopt;
    }
    return std::move(*list);
}

// A file that cannot be read is not opened: the file on screen stays the one a save writes to,
// so nothing is ever saved over a damaged or foreign file.
void CreateEditManager::OpenNow(std::string path) {
    // The file is read in full before any state changes; that is what keeps the present file open
    // on failure.
    auto list = ReadQuestionsAt(path);
    if (!list) return;
    // Set before ShowQuestions, which takes the displayed file name from it.
    filepath = std::move(path);
    if (NoFileHint) NoFileHint->SetActive(false);
    if (bList) bList->gameObject().SetActive(true);
    ShowQuestions(std::move(*list));
}

// Reads the open file again from disk. ShowQuestions then replaces the list and clears the undo
// steps, so edits that were not saved are gone.
void CreateEditManager::LoadFile() {
    auto list = filepath ? ReadQuestionsAt(*filepath) : ReadQuestionsAt("");
    if (list) return ShowQuestions(std::move(*list));
    // The open file went bad under us: close it rather than keep a way to write over it.
    CloseFile();
}

// Makes a freshly read list the working copy, the saved state and the content of the question
// bank, all at once. Only call it with what the file holds: the list is marked as saved without
// being compared.
void CreateEditManager::ShowQuestions(std::vector<Btn_Data> list) {
    // An empty file shows an empty list: rows of another file must not be saved into it.
    if (bList) {
        bList->Buttons_Data = list;
        bList->Prepare();
        bList->Add_Buttons();
    }
    if (OpenFileName && filepath) OpenFileName->text = BaseName(*filepath);
    // Undo steps belong to the file they were made in; kept, they would bring another file's
    // questions into this one.
    undo_.clear();
    // Must copy before the list is moved away two lines down.
    saved_ = list;
    SayCount(false);
    ConvertQuetionsToQuestionList(std::move(list));
    MarkSaved();
}

// Hands the bank a complete new list, converted one by one in file order. ListChanged calls it
// after each edit, so the bank follows the screen and not the last save.
void CreateEditManager::ConvertQuetionsToQuestionList(std::vector<Btn_Data> d) {
    QuestionsList* bank = QuestionsList::instance(device());
    if (!bank) return;
    std::vector<Question_Data> list;
    for (const Btn_Data& b : d) list.push_back(ToQuestionData(b));
    bank->Feed(std::move(list));
}

void CreateEditManager::EmptyFields() {
    SetField(input_question, "");
    SetField(input_counter, "10");
    SetField(input_answer_1, "");
    SetField(input_answer_2, "");
    SetField(input_answer_3, "");
    SetField(input_answer_4, "");
    if (FormError) FormError->text.clear();
}

// Opens the form for a new question. With EditMode off, AddQuestion appends, and the buttons that
// act on an existing question are hidden. Needs an open file, as there would be nowhere to save
// the question.
void CreateEditManager::NewQuestion() {
    if (!filepath) {
        Say(StatusText, "Choose or create a question file first", "اختر ملف أسئلة أو أنشئه أولاً");
        return;
    }
    EditMode = false;
    EmptyFields();
    if (BtnRemove) BtnRemove->SetActive(false);
    if (EditTools) EditTools->SetActive(false);
    if (EditQuestionWindow) EditQuestionWindow->SetActive(true);
}

// Opens the form on an existing row. The index is kept as the place AddQuestion, MoveEdited,
// DuplicateQuestion and RemoveQuestion act on, so it has to follow the question whenever the list
// is reordered.
void CreateEditManager::EditQuestion(Btn_Data data, int32_t index) {
    if (EditQuestionWindow) EditQuestionWindow->SetActive(true);
    EditMode = true;
    selectedRecord = index;
    if (BtnRemove) BtnRemove->SetActive(true);
    if (EditTools) EditTools->SetActive(true);
    SetField(input_question, TextOrEmpty(data.question));
    SetField(input_answer_1, TextOrEmpty(data.answer1));
    SetField(input_answer_2, TextOrEmpty(data.answer2));
    SetField(input_answer_3, TextOrEmpty(data.answer3));
    SetField(input_answer_4, TextOrEmpty(data.answer4));
    SetField(input_counter, std::to_string(data.time));
    if (FormError) FormError->text.clear();
}

// Takes the form's content as a new question or as a replacement for the selected one. Every check
// comes before RememberForUndo, so a refused form changes neither the list nor the undo steps and
// keeps what was typed.
void CreateEditManager::AddQuestion() {
    std::optional<int32_t> time = ParseCounter(FieldText(input_counter));
    if (!time) {
        Say(FormError, "The time must be a whole number of seconds",
            "يجب أن يكون الوقت عدداً صحيحاً من الثواني");
        return;
    }
    if (*time < kMinTime || *time > kMaxTime) {
        Say(FormError, "The time must be from 0 (no limit) to 3600 seconds",
            "يجب أن يكون الوقت من 0 (بلا حد) إلى 3600 ثانية");
        return;
    }
    if (Trimmed(FieldText(input_question)).empty()) {
        Say(FormError, "Type the question", "اكتب السؤال");
        return;
    }
    if (Trimmed(FieldText(input_answer_1)).empty()) {
        Say(FormError, "Type the right answer", "اكتب الإجابة الصحيحة");
        return;
    }
    // The wrong answers close up, so a question never plays with an empty tile among others.
    std::vector<std::string> wrong;
    // With the second answer blank, "Rome" third and "Oslo" fourth, this collects Rome and Oslo,
    // and the record gets Rome, Oslo and an empty last answer. Trimming is only for the test; the
    // text is stored as typed.
    for (const Ref<InputField>& f : {input_answer_2, input_answer_3, input_answer_4})
        if (!Trimmed(FieldText(f)).empty()) wrong.push_back(FieldText(f));
    if (wrong.empty()) {
        Say(FormError, "Type at least one wrong answer", "اكتب إجابة خاطئة واحدة على الأقل");
        return;
    }
    // Pads with empty strings up to three, so that wrong[1] and wrong[2] exist when fewer were
    // typed.
    wrong.resize(3);
    if (!bList) return;
    RememberForUndo();
    Btn_Data record{
        FieldText(input_question), FieldText(input_answer_1), wrong[0], wrong[1], wrong[2], *time};
    std::vector<Btn_Data>& data = bList->Buttons_Data;
    // The index is checked against the list as it is now; if it no longer fits, the question is
    // appended instead of writing outside the vector. A replacement closes the form, while a new
    // question leaves it open and emptied for the next one.
    if (EditMode && selectedRecord >= 0 && static_cast<size_t>(selectedRecord) < data.size()) {
        data[static_cast<size_t>(selectedRecord)] = std::move(record);
        if (EditQuestionWindow) EditQuestionWindow->SetActive(false);
    } else {
        data.push_back(std::move(record));
    }
    EmptyFields();
    EditMode = false;
    ListChanged();
}

// Keeps a copy of the whole list, so it must run before the change it is meant to undo. At
// kUndoSteps copies the oldest goes first, which bounds the memory used.
void CreateEditManager::RememberForUndo() {
    if (!bList) return;
    if (undo_.size() == kUndoSteps) undo_.erase(undo_.begin());
    undo_.push_back(bList->Buttons_Data);
}

// The common end of every edit. Callers have already checked bList, which is used here without a
// test.
void CreateEditManager::ListChanged() {
    bList->Add_Buttons();
    // Back where the file is: nothing to save.
    if (bList->Buttons_Data == saved_)
        MarkSaved();
    else
        MarkUnsaved();
    // Reads unsaved_, so it has to come after the marking above.
    SayCount(unsaved_);
    ConvertQuetionsToQuestionList(bList->Buttons_Data);
}

// Swaps the edited question with its neighbour. In a list of five, index 2 with by = -1 swaps with
// index 1; index 0 with by = -1 would go to -1 and is refused.
void CreateEditManager::MoveEdited(int32_t by) {
    if (!EditMode || !bList) return;
    std::vector<Btn_Data>& data = bList->Buttons_Data;
    const int32_t to = selectedRecord + by;
    if (selectedRecord < 0 || static_cast<size_t>(selectedRecord) >= data.size() || to < 0 ||
        static_cast<size_t>(to) >= data.size())
        return;
    // Taken only once the move is known to be possible, so pressing up on the first question adds
    // no empty undo step.
    RememberForUndo();
    std::swap(data[static_cast<size_t>(selectedRecord)], data[static_cast<size_t>(to)]);
    // The selection travels with the question: pressing again moves the same one further, and
    // saving the form writes to its new place.
    selectedRecord = to;
    ListChanged();
}

void CreateEditManager::MoveQuestionUp() {
    MoveEdited(-1);
}

void CreateEditManager::MoveQuestionDown() {
    MoveEdited(1);
}

void CreateEditManager::DuplicateQuestion() {
    if (!EditMode || !bList) return;
    std::vector<Btn_Data>& data = bList->Buttons_Data;
    if (selectedRecord < 0 || static_cast<size_t>(selectedRecord) >= data.size()) return;
    RememberForUndo();
    // Puts the copy right behind its source: with A, B, C and B selected the list becomes A, B, B,
    // C, and the selection goes from 1 to 2.
    Btn_Data copy = data[static_cast<size_t>(selectedRecord)];
    data.insert(data.begin() + selectedRecord + 1, std::move(copy));
    ++selectedRecord;  // the form edits the copy
    ListChanged();
}

// Goes back one step; the present list is not kept, so there is no redo. Stepping back to what the
// file holds also clears the unsaved mark, through ListChanged.
void CreateEditManager::Undo() {
    if (undo_.empty() || !bList) return;
    bList->Buttons_Data = std::move(undo_.back());
    undo_.pop_back();
    // The form may be editing a question that moved or went.
    CloseWindow();
    ListChanged();
}

// Holds a file action until the user answers. The action is stored first because ConfirmFile_Yes
// reads it, also when there is no confirmation window and it is carried out at once.
void CreateEditManager::Ask(FileAction action, const std::string& english,
                            const std::string& arabic) {
    fileAction_ = action;
    if (!ConfirmFileWindow) return ConfirmFile_Yes();
    Say(ConfirmFileText, english, arabic);
    ConfirmFileWindow->SetActive(true);
}

void CreateEditManager::RenameFile() {
    if (!filepath) {
        Say(StatusText, "Choose or create a question file first", "اختر ملف أسئلة أو أنشئه أولاً");
        return;
    }
    std::string name = FieldText(SaveFileName);
    if (std::string why = FileNameProblem(name, Arabic()); !why.empty()) {
        if (StatusText) StatusText->text = why;
        return;
    }
    // The new path stays in the open file's own folder, whatever folder the browser is showing. It
    // is kept in renameTo_ until the answer comes.
    renameTo_ = (std::filesystem::path(*filepath).parent_path() / (name + extension_question_File))
                    .string();
    if (renameTo_ == *filepath) return;
    if (PathTaken(renameTo_)) {
        Say(StatusText, BaseName(renameTo_) + " already exists: choose another name",
            BaseName(renameTo_) + " موجود من قبل: اختر اسماً آخر");
        return;
    }
    Ask(FileAction::Rename, "Rename " + BaseName(*filepath) + " to " + BaseName(renameTo_) + "?",
        "إعادة تسمية " + BaseName(*filepath) + " إلى " + BaseName(renameTo_) + "؟");
}

void CreateEditManager::DeleteFile() {
    if (!filepath) {
        Say(StatusText, "Choose or create a question file first", "اختر ملف أسئلة أو أنشئه أولاً");
        return;
    }
    Ask(FileAction::Delete, "Delete " + BaseName(*filepath) + " and all its questions?",
        "حذف " + BaseName(*filepath) + " وكل أسئلته؟");
}

void CreateEditManager::ConfirmFile_Yes() {
    if (ConfirmFileWindow) ConfirmFileWindow->SetActive(false);
    // Takes the action and clears it in one step, so a second click on yes finds nothing to do.
    const FileAction action = std::exchange(fileAction_, FileAction::None);
    // RenameNow and DeleteNow both read filepath without testing it, so this test has to stay in
    // front of them.
    if (!filepath) return;
    if (action == FileAction::Rename) RenameNow();
    if (action == FileAction::Delete) DeleteNow();
    if (fManager) fManager->AddContents();
}

void CreateEditManager::ConfirmFile_No() {
    fileAction_ = FileAction::None;
    if (ConfirmFileWindow) ConfirmFileWindow->SetActive(false);
}

void CreateEditManager::RenameNow() {
    // Checked again: the name may have been taken while the question was up.
    std::error_code ec;
    // Needed because rename can silently replace an existing file, as it does on POSIX systems.
    // The clash is reported as an ordinary error code, so both failures share one message.
    if (PathTaken(renameTo_)) ec = std::make_error_code(std::errc::file_exists);
    if (!ec) std::filesystem::rename(*filepath, renameTo_, ec);
    if (ec) {
        Say(StatusText, "Not renamed: " + ec.message(), "لم تُغيَّر التسمية: " + ec.message());
        return;
    }
    Say(StatusText, "Renamed to " + BaseName(renameTo_), "غُيّرت التسمية إلى " + BaseName(renameTo_));
    // Changed only after the rename worked. Unsaved edits and undo steps stay, and the next save
    // writes to the new name.
    filepath = renameTo_;
    if (OpenFileName) OpenFileName->text = BaseName(*filepath);
}

void CreateEditManager::DeleteNow() {
    // Copied now because CloseFile resets filepath, and the last message still needs the name.
    const std::string name = BaseName(*filepath);
    std::error_code ec;
    std::filesystem::remove(*filepath, ec);
    // A file that is already gone is no error for remove, so the list is then closed just the
    // same. On a real error the file stays open with its questions.
    if (ec) {
        Say(StatusText, "Not deleted: " + ec.message(), "لم يُحذف: " + ec.message());
        return;
    }
    CloseFile();
    Say(StatusText, "Deleted " + name, "حُذف " + name);
}

// Returns to the state with no file open and touches nothing on disk. Ending in MarkSaved matters:
// an emptied list must not make leaving or quitting ask about changes.
void CreateEditManager::CloseFile() {
    if (bList) {
        bList->Buttons_Data.clear();
        bList->Add_Buttons();
    }
    filepath.reset();
    undo_.clear();
    saved_.clear();
    if (OpenFileName) OpenFileName->text.clear();
    if (NoFileHint) NoFileHint->SetActive(true);
    MarkSaved();
}

// Removes the question open in the form without asking, as Undo can bring it back. The form closes
// because its index would now point at the following question.
void CreateEditManager::RemoveQuestion() {
    if (!EditMode || !bList) return;
    std::vector<Btn_Data>& data = bList->Buttons_Data;
    RememberForUndo();
    if (selectedRecord >= 0 && static_cast<size_t>(selectedRecord) < data.size())
        data.erase(data.begin() + selectedRecord);
    if (EditQuestionWindow) EditQuestionWindow->SetActive(false);
    EditMode = false;
    ListChanged();
}

// Leaves the form without applying it. Clearing EditMode keeps the move, copy and remove methods
// from acting on the old index.
void CreateEditManager::CloseWindow() {
    EditMode = false;
    if (EditQuestionWindow) EditQuestionWindow->SetActive(false);
}

void CreateEditManager::SaveFile() {
    if (!filepath) {
        Say(StatusText, "Choose or create a question file first", "اختر ملف أسئلة أو أنشئه أولاً");
        return;
    }
    if (!bList) return;
    if (auto r = WriteFileAtomic(*filepath, WriteQuestionFile(bList->Buttons_Data)); !r) {
        device().log().Error("Cannot save " + *filepath + ": " + r.error());
        Say(StatusText, "Not saved: " + r.error(), "لم يُحفظ: " + r.error());
        return;
    }
    // Updated only after the write succeeded. On failure unsaved_ stays as it was, which is how
    // SaveChanges_Save learns that nothing was written.
    saved_ = bList->Buttons_Data;
    MarkSaved();
    Say(StatusText, "Saved " + BaseName(*filepath), "حُفظ " + BaseName(*filepath));
}

// English has its own wording for none and for one; Arabic puts the number after a colon and so
// needs no plural forms. Three changed questions read "3 questions, not saved yet".
void CreateEditManager::SayCount(bool changed) {
    size_t n = bList ? bList->Buttons_Data.size() : 0;
    std::string en = n == 0   ? "No questions yet: add one with New question"
                     : n == 1 ? "1 question"
                              : std::to_string(n) + " questions";
    std::string ar =
        n == 0 ? "لا أسئلة بعد: أضف سؤالاً بزر سؤال جديد" : "عدد الأسئلة: " + std::to_string(n);
    if (changed) {
        en += ", not saved yet";
        ar += "، لم تُحفظ بعد";
    }
    Say(StatusText, en, ar);
}

// The flag and the button colour change together here and in MarkSaved, so the button shows what
// the leave and quit checks will find.
void CreateEditManager::MarkUnsaved() {
    unsaved_ = true;
    if (BtnSave) BtnSave->color = NeedToSaveTheFileColor;
}

void CreateEditManager::MarkSaved() {
    unsaved_ = false;
    if (BtnSave) BtnSave->color = currentNormalColor;
}

// ---- leaving with unsaved changes

void CreateEditManager::RequestLeave() {
    // Only the editor can hold back a leave. From the reports screen it happens at once, even if
    // the editor's list has unsaved changes, since those stay in memory.
    bool editing = EditorScreen && EditorScreen->activeInHierarchy();
    if (editing && unsaved_) {
        pending_ = Pending::Leave;
        if (SaveChangesWindow) SaveChangesWindow->SetActive(true);
        return;
    }
    Leave();
}

// The answer given to the platform's quit guard: true lets the program end. Otherwise the quit is
// put off, and the editor is shown again so the user sees what the question is about;
// CarryOutPending quits later.
bool CreateEditManager::RequestQuit() {
    if (!unsaved_) return true;
    pending_ = Pending::Quit;
    if (EditorScreen) EditorScreen->SetActive(true);
    if (SaveChangesWindow) SaveChangesWindow->SetActive(true);
    return false;
}

void CreateEditManager::Leave() {
    for (GameObject* screen : {EditorScreen.get(), ReportsScreen.get()})
        if (screen) screen->SetActive(false);
}

void CreateEditManager::SaveChanges_Save() {
    // SaveFile returns nothing, so its outcome is read from unsaved_.
    SaveFile();
    if (unsaved_) {  // not saved: nothing is left behind
        if (SaveChangesWindow) SaveChangesWindow->SetActive(false);
        pending_ = Pending::None;
        return;
    }
    CarryOutPending();
}

void CreateEditManager::SaveChanges_Discard() {
    // The changes go: the list shows no file until one is opened again.
    CloseFile();
    CarryOutPending();
}

void CreateEditManager::SaveChanges_Cancel() {
    pending_ = Pending::None;
    if (SaveChangesWindow) SaveChangesWindow->SetActive(false);
}

// Finishes what the save-changes window interrupted. pending_ is cleared before acting, so the
// request cannot be carried out twice.
void CreateEditManager::CarryOutPending() {
    if (SaveChangesWindow) SaveChangesWindow->SetActive(false);
    Pending p = pending_;
    pending_ = Pending::None;
    if (p == Pending::Leave) Leave();
    if (p == Pending::Open) OpenNow(std::move(pendingPath_));
    if (p == Pending::Quit) device().platform().Quit();
}

// ---- reports

void CreateEditManager::LoadRepoartFile(std::string path) {
    Load_Repoart_File(std::move(path));
    if (OpenReportFileWindow) OpenReportFileWindow->SetActive(true);
}

// Loads a report into the shared PlayersData, which the student and question lists and the exports
// work from. A missing, unreadable or empty report returns before that point, so the one loaded
// earlier stays in use.
void CreateEditManager::Load_Repoart_File(std::string _path) {
    if (!FileExists(_path)) {
        device().log().Info("File not found!");
        Say(ReportStatusText, "File not found!", "الملف غير موجود!");
        return;
    }
    auto bytes = ReadFileBytes(_path);
    auto report =
        bytes ? ReadReport(*bytes) : Result<std::vector<Player_data>>(Error{bytes.error()});
    if (!report) {
        device().log().Warning(_path + ": " + report.error());
        Say(ReportStatusText, BaseName(_path) + " is not a report file",
            BaseName(_path) + " ليس ملف تقرير");
        return;
    }
    if (report->empty()) {
        Say(ReportStatusText, BaseName(_path) + " holds no students",
            BaseName(_path) + " لا يضم أي طالب");
        return;
    }
    Lan(device()).PlayersData = std::move(*report);
    Say(ReportStatusText, BaseName(_path), BaseName(_path));
    if (bStudents) {
        bStudents->Prepare();
        bStudents->Add_Buttons();
    }
    if (bQuestions) {
        bQuestions->Prepare();
        bQuestions->Add_Buttons();
        // The answers panel may still show a question of the previous report, so it is closed.
        if (bQuestions->answers) bQuestions->answers->gameObject().SetActive(false);
    }
}

std::string CreateEditManager::GetClientResult(const Player_data& data) {
    return StudentResult(data);
}

// Builds the full path of an export, or returns nothing after putting the reason on the export
// status line. The extension is added as it is given, dot included.
std::optional<std::string> CreateEditManager::ExportPath(const Ref<Text>& path,
                                                         const char* extension) {
    std::string name = FieldText(ExportCSBInputFileName);
    if (std::string why = FileNameProblem(name, Arabic()); !why.empty()) {
        if (ExportStatusText) ExportStatusText->text = why;
        return std::nullopt;
    }
    // For a chosen file "/home/r/week1.dat" the last slash is at 7, so everything from 8 on is cut
    // and "/home/r/" remains, ready for the name. A text without a slash is cut to nothing and
    // refused below.
    std::string folder = path ? path->text : "";
    // A file chosen in the browser names its folder; the root has no path text at all.
    folder.erase(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/') + 1);
    if (folder.empty()) {
        Say(ExportStatusText, "Open a folder first, then export into it",
            "افتح مجلداً أولاً ثم صدّر إليه");
        return std::nullopt;
    }
    return folder + name + extension;
}

// Shared by all export formats. Unlike CreateFile it does not look for an existing file first,
// since a report can be exported again. The result goes to both status lines, because the export
// window is about to close.
void CreateEditManager::Export(const std::string& file, const std::string& contents) {
    if (auto r = WriteFileAtomic(file, contents); !r) {
        device().log().Error("Cannot export " + file + ": " + r.error());
        Say(ExportStatusText, "Not exported: " + r.error(), "لم يُصدَّر: " + r.error());
        return;
    }
    Say(ExportStatusText, "Exported " + BaseName(file), "صُدّر " + BaseName(file));
    Say(ReportStatusText, "Exported " + BaseName(file), "صُدّر " + BaseName(file));
    // The viewer opens half a second later; the game keeps running meanwhile.
    device().After(*this, 0.5, [this, file] {
        // Uses the lambda's own copies of the path: the caller's string is gone by the time this
        // runs.
        device().platform().OpenFile(file);
        if (ExportReportFileWindow) ExportReportFileWindow->SetActive(false);
    });
}

void CreateEditManager::ExportTXT(Ref<Text> path) {
    if (auto file = ExportPath(path, ".txt"))
        Export(*file, FormatReportExport(Lan(device()).PlayersData));
}

void CreateEditManager::ExportCSV(Ref<Text> path) {
    if (auto file = ExportPath(path, ".csv"))
        Export(*file, FormatReportCsv(Lan(device()).PlayersData));
}

void CreateEditManager::ExportQuestionsCSV(Ref<Text> path) {
    // The longer ending keeps the two tables apart: under the name "week1" this writes "week1
    // questions.csv" and ExportCSV writes "week1.csv".
    if (auto file = ExportPath(path, " questions.csv"))
        Export(*file, FormatQuestionsCsv(ReportByQuestion(Lan(device()).PlayersData)));
}

void CreateEditManager::ExportPDF(Ref<Text> path) {
    // Asked first, so a build without PDF support says so before complaining about a name or
    // folder.
    if (!PdfAvailable())
        return Say(ExportStatusText, "PDF export is unavailable in this build",
                   "التصدير إلى PDF غير متاح في هذه النسخة");
    auto file = ExportPath(path, ".pdf");
    if (!file) return;
    // Unlike the text formats, making the PDF can itself fail; that is reported here, and no file
    // is written.
    auto pdf = ReportPdf(Lan(device()).PlayersData, {FieldText(ExportCSBInputFileName), Arabic()});
    if (!pdf) {
        device().log().Error("Cannot export " + *file + ": " + pdf.error());
        return Say(ExportStatusText, "Not exported: " + pdf.error(), "لم يُصدَّر: " + pdf.error());
    }
    Export(*file, *pdf);
}

}  // namespace qm
