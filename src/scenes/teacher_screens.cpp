/*
 * Builds the teacher's and host's windows entirely in code and wires their controls to the objects
 * that do the work. Two entry points start it: BuildTeacherScreens makes the menu's question
 * editor and report viewer, and BuildHostPanels makes the in-game question sender, restart button
 * and report save. Each creates its own CreateEditManager, and the helpers below fill that
 * manager's references to inputs, lists and windows as they create them, so a control must exist
 * before the step that looks it up or stores it. Clicks then travel by operation name to the
 * manager, a list or the quiz controller, while browsers send a chosen path to their receiver.
 * BuildBrowser and BuildQuestionList are the pieces both sides share.
 */
#include "scenes/teacher_screens.h"

#include <filesystem>
#include <system_error>

#include "menu/ui_network_manager.h"
#include "questions/questions_list.h"
#include "scenes/results_window.h"
#include "scenes/scene_operations.h"

namespace qm {

using namespace kit;
namespace pal = kit::palette;

namespace {

// Where the browser is, for people: the path below the data folder, never the whole path that
// the browser hands over.
class PathCaption : public Component {
    QM_COMPONENT(PathCaption, Component)
  public:
    // Nothing is called on this component by name, so its method table stays empty.
    static void BindMethods(MethodTable&) {}
    // Both are set by BuildBrowser right after the component is added: source is the hidden label
    // with the full path, shown is the label people read.
    Ref<Text> source, shown;

  protected:
    // Follows the browser's path, which input and timed calls change; never due by itself.
    int64_t NextUpdateMicros() const override { return INT64_MAX; }
    void Update() override {
        // The component exists for a moment before its two labels are assigned, so an update with
        // either unset does nothing.
        if (!source || !shown) return;
        // Taken as a copy, because the steps below cut it down while the browser's own label must
        // keep the full path.
        std::string path = source->text;
        const std::string& root = device().dataDir();
        // Read on each update rather than once, so the caption's first word follows a language
        // change the next time the component updates.
        bool arabic = device().settings().GetInt("language") == 1;
        std::string top = arabic ? "مجلد البيانات" : "Data folder";
        // rfind with position 0 matches only at the very start, which makes this a prefix test.
        // With the root "/home/app", the path "/home/app/Questions/Math/" becomes
        // "/Questions/Math/", and the two loops below strip the outer slashes to leave
        // "Questions/Math". An empty root matches too and removes nothing.
        if (path.rfind(root, 0) == 0) path.erase(0, root.size());
        while (!path.empty() && path.front() == '/') path.erase(0, 1);
        while (!path.empty() && path.back() == '/') path.pop_back();
        std::string text = top;
        // Walks the path one folder at a time: "Questions/Math" adds " / Questions" and then " /
        // Math" after the top word. Empty parts, as in "a//b", are skipped. At the last part end
        // equals the size, so start moves one past it and the loop stops. An empty path, meaning
        // the data folder itself, shows the top word alone.
        for (size_t start = 0; start < path.size();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            if (end > start) text += " / " + path.substr(start, end - start);
            start = end + 1;
        }
        // Written only on a real change, so the label is not touched again on updates that find
        // the same path.
        if (shown->text != text) shown->text = std::move(text);
    }
};

// Creates a folder below the data folder, with its parents, so that a browser opened there has
// something to list. The error_code overload reports failure instead of throwing, and a folder
// that already exists is no error. A failure is only logged and the screen is still built. Without
// a data folder there is nothing to create.
void MakeFolder(Device& d, const std::string& folder) {
    if (d.dataDir().empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(d.dataDir() + "/" + folder, ec);
    if (ec) d.log().Warning("Cannot make " + d.dataDir() + "/" + folder + ": " + ec.message());
}

// A full-screen screen over the menu, hidden, with its title and a Back button that asks the
// editor to leave (which first asks about unsaved changes).
GameObject& Screen(GameObject& canvas, std::string name, std::string title, std::string arabic,
                   CreateEditManager& m) {
    // Hidden from the start; BuildTeacherScreens later binds a menu button to show it. Callers add
    // their panels to the returned object.
    GameObject& screen = Panel(canvas, std::move(name), Fill(0, 0, 1, 1), pal::kBackground, 0);
    screen.SetActive(false);
    Tr(Tall(Label(screen, "Title", Fill(0.03f, 0.9f, 0.7f, 0.98f), std::move(title), 36,
                  pal::kPrimary, TextAnchor::MiddleLeft),
            Fill(0.04f, 0.92f, 0.66f, 0.98f)),
       std::move(arabic))
        .bold = true;
    Button& back = Tr(Tall(TextButton(screen, "Back", Fill(0.84f, 0.905f, 0.98f, 0.975f), "Back",
                                      pal::kMuted, {1, 1, 1, 1}, 24),
                           Fill(0.7f, 0.925f, 0.96f, 0.975f)),
                      "رجوع");
    Bind(back.onClick, m, editor_op::RequestLeave);
    return screen;
}

// A muted, left-aligned caption in both languages. It returns the text so that a caller can go on
// to adjust it.
Text& Caption(GameObject& parent, std::string name, const Anchors& a, std::string text,
              std::string arabic) {
    return Tr(
        Label(parent, std::move(name), a, std::move(text), 20, pal::kMuted, TextAnchor::MiddleLeft),
        std::move(arabic));
}

// The question form: question, right answer, three wrong answers, time; Store, Delete, Close.
GameObject& BuildQuestionForm(GameObject& screen, CreateEditManager& m) {
    // The title leaves the right of its row to the editing tools.
    auto window = CardWindow(screen, {"QuestionForm",
                                      {"Question", "السؤال"},
                                      Fill(0.15f, 0.05f, 0.85f, 0.95f),
                                      Fill(0.03f, 0.12f, 0.97f, 0.88f),
                                      Fill(0.05f, 0.84f, 0.48f, 0.97f)});
    // Rows and tools are added to the card, while the window around it is what gets shown and
    // hidden. That is why the function stores and returns the window and not the card.
    GameObject& card = window.card;
    struct Row {
        const char *name, *caption, *arabic;
        // Points at the manager's own reference, so the loop below can hand each new input
        // straight to the editor without a separate assignment per row.
        Ref<InputField>* field;
        int limit;
    };
    // The order matters twice: it sets the place from top to bottom, and the loop treats index 5,
    // the time, as the short field. A row inserted before it needs both checks on 5 and the loop's
    // count changed as well.
    const Row rows[] = {{"Question", "Question", "السؤال", &m.input_question, 300},
                        {"Answer1", "Right answer", "الإجابة الصحيحة", &m.input_answer_1, 120},
                        {"Answer2", "Wrong answer", "إجابة خاطئة", &m.input_answer_2, 120},
                        {"Answer3", "Wrong answer", "إجابة خاطئة", &m.input_answer_3, 120},
                        {"Answer4", "Wrong answer", "إجابة خاطئة", &m.input_answer_4, 120},
                        {"Time", "Time (seconds)", "الوقت (ثوانٍ)", &m.input_counter, 6}};
    for (int i = 0; i < 6; ++i) {
        // Each row is 0.09 high with a gap of 0.015 to the next. The first spans 0.73 to 0.82, and
        // the sixth, after five steps of 0.105, spans 0.205 to 0.295, which stays above the
        // buttons that end at 0.15.
        float top = 0.82f - 0.105f * i, bottom = top - 0.09f;
        Caption(card, std::string(rows[i].name) + "Caption", Fill(0.05f, bottom, 0.3f, top),
                rows[i].caption, rows[i].arabic);
        // On a tall screen the caption stands above its input instead of beside it: the first
        // row's caption takes 0.785 to 0.82 and its input 0.73 to 0.783. The caption is found
        // again by the name built two lines up, so both names must stay the same.
        Tall(*card.Find(std::string(rows[i].name) + "Caption"),
             Fill(0.05f, top - 0.035f, 0.95f, top));
        // The time input stops at half the card's width to leave the rest of its row to the error
        // text created after the loop.
        float right = i == 5 ? 0.5f : 0.95f;
        InputField& f =
            InputBox(card, rows[i].name, Fill(0.31f, bottom, right, top), "", rows[i].limit);
        Tall(f, Fill(0.05f, bottom, i == 5 ? 0.4f : 0.95f, top - 0.037f));
        f.fontSize = 24;
        *rows[i].field = &f;
    }
    // Shares the last row with the short time input: it starts at 0.52 where that input ends at
    // 0.5, and on a tall screen at 0.42 where it ends at 0.4.
    Text& error = Tall(Label(card, "Error", Fill(0.52f, 0.205f, 0.95f, 0.295f), "", 20, pal::kBad,
                             TextAnchor::MiddleLeft),
                       Fill(0.42f, 0.2f, 0.95f, 0.245f));
    m.FormError = &error;
    AddCardButtons(
        window,
        {CardButton("Store", Fill(0.05f, 0.04f, 0.34f, 0.15f), {"Store", "حفظ السؤال"}, pal::kGood)
             .Calls(m, editor_op::AddQuestion),
         CardButton("Delete", Fill(0.37f, 0.04f, 0.63f, 0.15f), {"Delete", "حذف"}, pal::kBad)
             .Calls(m, editor_op::RemoveQuestion),
         CardButton("Close", Fill(0.66f, 0.04f, 0.95f, 0.15f), {"Close", "إغلاق"}, pal::kMuted)
             .Calls(m, editor_op::CloseWindow)});
    // Looked up by the name given to CardButton above, so this must come after AddCardButtons, and
    // renaming the button means changing both places.
    m.BtnRemove = &window.button("Delete").gameObject();
    // Beside the title while a question is edited: its place in the file, and a copy of it.
    GameObject& tools = Node(card, "EditTools", Fill(0.5f, 0.855f, 0.97f, 0.975f));
    // left and right are fractions of the tools strip, not of the card.
    struct Tool {
        const char *name, *label, *arabic, *op;
        float left, right;
    };
    // The arrows are the same sign in both languages, so only Duplicate has a real translation.
    const Tool toolsRow[] = {
        {"Up", "▲", "▲", editor_op::MoveQuestionUp, 0, 0.2f},
        {"Down", "▼", "▼", editor_op::MoveQuestionDown, 0.23f, 0.43f},
        {"Duplicate", "Duplicate", "تكرار", editor_op::DuplicateQuestion, 0.46f, 1}};
    for (const Tool& t : toolsRow)
        Bind(Tr(TextButton(tools, t.name, Fill(t.left, 0, t.right, 1), t.label, pal::kPrimary,
                           {1, 1, 1, 1}, 22),
                t.arabic)
                 .onClick,
             m, t.op);
    // The strip is kept as one object, so the editor can switch all three tools together.
    m.EditTools = &tools;
    m.EditQuestionWindow = &window.window;
    return window.window;
}

// Builds the yes or no question asked before a file operation. The same window serves more than
// one operation, so its text is left empty here and handed to the editor through ConfirmFileText.
GameObject& BuildConfirmFile(GameObject& screen, CreateEditManager& m) {
    // The editor writes the question (it names the file), so the card's own title stays empty.
    const CardSpec layout =
        AskCard("ConfirmFileWindow", {"", ""}, Fill(0.05f, 0.38f, 0.95f, 0.62f));
    // Filled in by the callback passed to CardWindow, which captures it by reference. The value is
    // stored in the manager right after that call, so the callback has to run before CardWindow
    // returns.
    Text* question = nullptr;
    auto ask = CardWindow(
        screen, layout,
        {CardButton("Yes", Fill(0.1f, 0.1f, 0.45f, 0.4f), {"Yes", "نعم"}, pal::kBad)
             .Font(24)
             .Calls(m, editor_op::ConfirmFile_Yes),
         CardButton("No", Fill(0.55f, 0.1f, 0.9f, 0.4f), {"No", "لا"}, pal::kMuted)
             .Font(24)
             .Calls(m, editor_op::ConfirmFile_No)},
        [&](GameObject& card) {
            // Takes the place and size that the card's title would have had, so the question looks
            // like a title. Following the layout's values, rather than repeating the numbers,
            // keeps the two aligned if AskCard changes. The tall position is optional and applied
            // only when the layout has one.
            question = &Label(card, "Question", layout.titleAt, "", layout.titleSize, pal::kInk);
            question->bold = true;
            if (layout.titleTall) Tall(*question, *layout.titleTall);
        });
    m.ConfirmFileWindow = &ask.window;
    m.ConfirmFileText = question;
    return ask.window;
}

// Import: a file of the folder the browser shows, the time an empty CSV time takes, and why a
// list was refused, line by line.
GameObject& BuildImportWindow(GameObject& screen, CreateEditManager& m) {
    // The contents are created in the callback, which stores the inputs and the report text in the
    // manager. Import calls the editor, which reads them from there; Close only closes the window
    // and calls nothing on the editor.
    auto w = CardWindow(
        screen,
        {"ImportWindow",
         {"Import questions", "استيراد الأسئلة"},
         Fill(0.2f, 0.12f, 0.8f, 0.88f),
         Fill(0.04f, 0.12f, 0.96f, 0.88f),
         Fill(0.05f, 0.88f, 0.95f, 0.97f)},
        {CardButton("Import", Fill(0.05f, 0.04f, 0.48f, 0.14f), {"Import", "استيراد"}, pal::kGood)
             .Font(24)
             .Calls(m, editor_op::ImportFile),
         CardButton("Close", Fill(0.52f, 0.04f, 0.95f, 0.14f), {"Close", "إغلاق"}, pal::kMuted)
             .Font(24)
             .Closes()},
        [&](GameObject& card) {
            Tr(Label(card, "Hint", Fill(0.05f, 0.76f, 0.95f, 0.86f),
                     "A file of the folder shown: rows of question, right answer, 1 to 3 other "
                     "answers, time",
                     20, pal::kMuted, TextAnchor::MiddleLeft),
               "ملف من المجلد المعروض: صفوف من سؤال وإجابة صحيحة ومن 1 إلى 3 إجابات أخرى ووقت");
            m.ImportFileName = &Tr(InputBox(card, "FileName", Fill(0.05f, 0.64f, 0.95f, 0.75f),
                                            "File name, e.g. class.csv", 120),
                                   "اسم الملف، مثلاً class.csv");
            Tr(Label(card, "TimeLabel", Fill(0.05f, 0.51f, 0.6f, 0.62f),
                     "Seconds for a row without a time", 20, pal::kInk, TextAnchor::MiddleLeft),
               "الثواني لصف بلا وقت");
            m.ImportTime =
                &Tr(InputBox(card, "Time", Fill(0.62f, 0.51f, 0.95f, 0.62f), "seconds", 4), "ثوانٍ");
            // Anchored to the upper left because it can hold several lines, which then grow
            // downwards from the top of the space between the inputs and the buttons.
            Text& report = Label(card, "Report", Fill(0.05f, 0.16f, 0.95f, 0.49f), "", 18,
                                 pal::kBad, TextAnchor::UpperLeft);
            m.ImportReport = &report;
        });
    m.ImportWindow = &w.window;
    return w.window;
}

// Asks about unsaved changes. All three answers go to the editor, Cancel included, instead of
// Cancel merely closing the window, so the editor learns of each outcome.
GameObject& BuildSaveChanges(GameObject& screen, CreateEditManager& m) {
    GameObject& w =
        CardWindow(
            screen,
            AskCard("SaveChangesWindow", {"Save changes?", "هل تريد حفظ التغييرات؟"},
                    Fill(0.05f, 0.38f, 0.95f, 0.62f)),
            {CardButton("Save", Fill(0.05f, 0.1f, 0.33f, 0.4f), {"Save", "حفظ"}, pal::kGood)
                 .Font(24)
                 .Calls(m, editor_op::SaveChanges_Save),
             CardButton("Discard", Fill(0.36f, 0.1f, 0.64f, 0.4f), {"Discard", "تجاهل"}, pal::kBad)
                 .Font(24)
                 .Calls(m, editor_op::SaveChanges_Discard),
             CardButton("Cancel", Fill(0.67f, 0.1f, 0.95f, 0.4f), {"Cancel", "إلغاء"}, pal::kMuted)
                 .Font(24)
                 .Calls(m, editor_op::SaveChanges_Cancel)})
            .window;
    m.SaveChangesWindow = &w;
    return w;
}

// Lays out the editor: files at one side, the open file's questions at the other, or stacked on a
// tall screen, with a status line below. The list comes before the question form, since the
// finished form is then handed to the list.
void BuildEditorScreen(Device& d, GameObject& canvas, CreateEditManager& m) {
    GameObject& screen = Screen(canvas, "EditorScreen", "Question files", "ملفات الأسئلة", m);
    m.EditorScreen = &screen;

    GameObject& files = Tall(Panel(screen, "Files", Fill(0.02f, 0.1f, 0.4f, 0.89f), pal::kCard, 18),
                             Fill(0.03f, 0.56f, 0.97f, 0.91f));
    // The manager's object is the receiver: choosing a .qen file sends SelectedFile with its path
    // there. BuildBrowser also creates the questions folder if it is missing.
    FileManager& fm = BuildBrowser(files, Fill(0.03f, 0.32f, 0.97f, 0.98f), "*.qen",
                                   kQuestionsFolder, &m.gameObject(), editor_op::SelectedFile);
    Bind(Tr(TextButton(files, "Import", Fill(0.03f, 0.18f, 0.97f, 0.29f),
                       "Import a spreadsheet (.csv) or list (.txt)", pal::kPrimary, {1, 1, 1, 1},
                       22),
            "استيراد جدول (‎.csv) أو قائمة (‎.txt)")
             .onClick,
         m, editor_op::ShowImport);
    m.fManager = &fm;
    // One input serves two buttons: Create reads it for a new file's name, and RenameFile for the
    // open file's new name.
    m.SaveFileName =
        &Tr(InputBox(files, "NewFileName", Fill(0.03f, 0.04f, 0.62f, 0.16f), "New file name", 60),
            "اسم الملف الجديد");
    Bind(Tr(TextButton(files, "Create", Fill(0.65f, 0.04f, 0.97f, 0.16f), "Create", pal::kGood,
                       {1, 1, 1, 1}, 24),
            "إنشاء")
             .onClick,
         m, editor_op::CreateFile);

    GameObject& questions =
        Tall(Panel(screen, "Questions", Fill(0.42f, 0.1f, 0.98f, 0.89f), pal::kCard, 18),
             Fill(0.03f, 0.1f, 0.97f, 0.545f));
    Text& fileName = Label(questions, "FileName", Fill(0.03f, 0.89f, 0.55f, 0.98f), "", 26,
                           pal::kInk, TextAnchor::MiddleLeft);
    fileName.bold = true;
    fileName.oneLine = true;
    m.OpenFileName = &fileName;
    // The open file under the name typed beside Create, or gone: each asks first.
    Bind(Tr(TextButton(questions, "RenameFile", Fill(0.57f, 0.895f, 0.76f, 0.975f), "Rename",
                       pal::kPrimary, {1, 1, 1, 1}, 20),
            "إعادة تسمية")
             .onClick,
         m, editor_op::RenameFile);
    Bind(Tr(TextButton(questions, "DeleteFile", Fill(0.78f, 0.895f, 0.97f, 0.975f), "Delete file",
                       pal::kBad, {1, 1, 1, 1}, 20),
            "حذف الملف")
             .onClick,
         m, editor_op::DeleteFile);
    ButtonsList& list = BuildQuestionList(questions, Fill(0.03f, 0.17f, 0.97f, 0.88f));
    // Laid over the whole list as its child, and kept as an object so that it can be shown or
    // hidden as a unit.
    m.NoFileHint =
        &Tr(Label(list.gameObject(), "NoFile", Fill(0, 0, 1, 1),
                  "No file open: choose a question file, or create one", 24, pal::kMuted),
            "لا يوجد ملف مفتوح: اختر ملف أسئلة أو أنشئ واحداً")
             .gameObject();
    // BuildQuestionList leaves the mode unset. The editor turns on editing and binds the matching
    // event, while the host's panel turns on sending for the same kind of list.
    list.ModeEditQuestion = true;
    // Unlike Bind, this passes on the arguments the event was raised with, so EditQuestion learns
    // which question was clicked.
    BindPassingArgs(list.onEditQuestion, m, editor_op::EditQuestion);
    m.bList = &list;
    Bind(Tr(TextButton(questions, "NewQuestion", Fill(0.03f, 0.03f, 0.48f, 0.14f), "New question",
                       pal::kPrimary, {1, 1, 1, 1}, 24),
            "سؤال جديد")
             .onClick,
         m, editor_op::NewQuestion);
    Button& save = Tr(TextButton(questions, "Save", Fill(0.52f, 0.03f, 0.97f, 0.14f), "Save",
                                 pal::kGood, {1, 1, 1, 1}, 24),
                      "حفظ");
    Bind(save.onClick, m, editor_op::SaveFile);
    // The image, not the button, is kept because what changes is its colour:
    // NeedToSaveTheFileColor marks a file with unsaved changes.
    m.BtnSave = save.gameObject().GetComponent<Image>();
    m.NeedToSaveTheFileColor = Color::Rgb(180, 83, 9);  // white reads on it

    m.StatusText = &Tall(Label(screen, "Status", Fill(0.02f, 0.02f, 0.98f, 0.085f), "", 22,
                               pal::kInk, TextAnchor::MiddleLeft),
                         Fill(0.04f, 0.02f, 0.96f, 0.08f));
    GameObject& form = BuildQuestionForm(screen, m);
    // The list and the manager refer to the same form window, so both act on one object.
    list.QusetionForm = &form;
    BuildSaveChanges(screen, m);
    BuildConfirmFile(screen, m);
    BuildImportWindow(screen, m);
    (void)d;
}

// An object shown only while `target` is.
void Follows(GameObject& holder, GameObject& follower, GameObject& target) {
    // The watcher sits on holder and not on follower, which is the object being switched on and
    // off. Each call adds another component, so one holder can serve several pairs; the report
    // panel carries four.
    auto& shown = holder.AddComponent<ShownWith>();
    shown.target = &target;
    shown.follower = &follower;
}

// The report by question beside the students' list: two tabs over the lists, each showing its
// own and hiding the other's; a mark under the tab whose view is shown.
void BuildQuestionsView(GameObject& report, const ReportListsView& students) {
    // These two areas are the very ones BuildReportsScreen gives the students' lists, so the views
    // lie on top of each other and only one may be active. The Whose caption is looked up by name
    // below, so it must already be in the report when this function is called.
    QuestionListsView questions = BuildQuestionLists(report, Fill(0.03f, 0.56f, 0.97f, 0.87f),
                                                     Fill(0.03f, 0.15f, 0.97f, 0.54f));
    GameObject& questionsFrame = questions.questions.gameObject();
    GameObject& studentsFrame = students.students.gameObject();
    // The report opens on the students' view. Both answers lists are already hidden by the
    // functions that built them.
    questionsFrame.SetActive(false);
    Text& which = Label(report, "WhichQuestion", Fill(0.03f, 0.03f, 0.58f, 0.13f), "", 22,
                        pal::kInk, TextAnchor::MiddleLeft);
    which.bold = true;
    questions.questions.QuestionShown = &which;
    // One caption below the lists at a time: the one of the answers shown.
    Follows(report, *report.Find("Whose"), students.answers.gameObject());
    // This caption has the same place as Whose. Tying each to its own answers list keeps them
    // apart, because the tabs hide the other view's answers before its caption could overlap.
    Follows(report, which.gameObject(), questions.answers.gameObject());

    struct Tab {
        const char* name;
        Words label;
        float x0, x1;
        GameObject& shows;
        GameObject& hides;
        // The other view's answers are a sibling of its list, not a child, so hiding the list
        // would leave them on screen. A tab does not show its own answers either: they return only
        // when a row is clicked.
        GameObject& hidesAnswers;
    };
    const Tab tabs[] = {{"StudentsTab",
                         {"Students", "الطلاب"},
                         0.03f,
                         0.3f,
                         studentsFrame,
                         questionsFrame,
                         questions.answers.gameObject()},
                        {"QuestionsTab",
                         {"Questions", "الأسئلة"},
                         0.32f,
                         0.59f,
                         questionsFrame,
                         studentsFrame,
                         students.answers.gameObject()}};
    // Pressing QuestionsTab, for example, shows the questions frame and hides the students frame
    // and the open student's answers.
    for (const Tab& t : tabs) {
        Button& b = Tr(TextButton(report, t.name, Fill(t.x0, 0.895f, t.x1, 0.975f), t.label.english,
                                  pal::kPrimary, {1, 1, 1, 1}, 22),
                       t.label.arabic);
        BindShowHide(b, t.shows, show_op::Show);
        BindShowHide(b, t.hides, show_op::Hide);
        BindShowHide(b, t.hidesAnswers, show_op::Hide);
        GameObject& mark = Panel(report, std::string(t.name) + "Mark",
                                 Fill(t.x0, 0.878f, t.x1, 0.889f), pal::kAccent, 2);
        // The mark follows the list's state and not the click, so it is already right when the
        // report first opens, before a tab has been pressed.
        Follows(report, mark, t.shows);
    }
}

void BuildReportsScreen(GameObject& canvas, CreateEditManager& m) {
    GameObject& screen = Screen(canvas, "ReportsScreen", "Reports", "التقارير", m);
    m.ReportsScreen = &screen;

    GameObject& files =
        Tall(Panel(screen, "Files", Fill(0.02f, 0.1f, 0.34f, 0.89f), pal::kCard, 18),
             Fill(0.03f, 0.64f, 0.97f, 0.91f));
    m.fReportManager = &BuildBrowser(files, Fill(0.03f, 0.03f, 0.97f, 0.98f), "*.rpt",
                                     kReportsFolder, &m.gameObject(), editor_op::LoadRepoartFile);

    GameObject& report =
        Tall(Panel(screen, "Report", Fill(0.36f, 0.1f, 0.98f, 0.89f), pal::kCard, 18),
             Fill(0.03f, 0.1f, 0.97f, 0.63f));
    // Stays hidden until a report is open; the manager gets it as OpenReportFileWindow.
    report.SetActive(false);
    m.OpenReportFileWindow = &report;
    ReportListsView lists = BuildReportLists(report, Fill(0.03f, 0.56f, 0.97f, 0.87f),
                                             Fill(0.03f, 0.15f, 0.97f, 0.54f));
    m.bStudents = &lists.students;
    Text& whose = Label(report, "Whose", Fill(0.03f, 0.03f, 0.58f, 0.13f), "", 24, pal::kInk,
                        TextAnchor::MiddleLeft);
    whose.bold = true;
    lists.students.StudentName = &whose;
    // Must come after Whose is created and before the lookup of "Questions" below, since it needs
    // the first and creates the second.
    BuildQuestionsView(report, lists);
    // Finds the list through the frame name "Questions" that BuildQuestionLists gives it, so the
    // two names have to change together.
    m.bQuestions = report.Find("Questions")->GetComponent<ButtonsList_questions>();
    Button& exportButton = Tr(TextButton(report, "Export", Fill(0.6f, 0.03f, 0.97f, 0.13f),
                                         "Export…", pal::kPrimary, {1, 1, 1, 1}, 24),
                              "تصدير…");

    m.ReportStatusText = &Tall(Label(screen, "Status", Fill(0.02f, 0.02f, 0.98f, 0.085f), "", 22,
                                     pal::kInk, TextAnchor::MiddleLeft),
                               Fill(0.04f, 0.02f, 0.96f, 0.08f));

    // The export window: a folder, a name, the formats in a row, and Close below them.
    auto exportWindow = CardWindow(screen, {"ExportWindow",
                                            {"Export the report", "تصدير التقرير"},
                                            Fill(0.2f, 0.06f, 0.8f, 0.94f),
                                            Fill(0.03f, 0.12f, 0.97f, 0.88f)});
    GameObject& card = exportWindow.card;
    // Used only to pick a folder: it has no receiver, so choosing an entry sends no message, and
    // the export buttons read its path instead.
    FileManager& folder =
        BuildBrowser(card, Fill(0.05f, 0.42f, 0.95f, 0.82f), "*.*", kReportsFolder, nullptr, "");
    Caption(card, "NameCaption", Fill(0.05f, 0.29f, 0.3f, 0.39f), "File name", "اسم الملف");
    m.ExportCSBInputFileName =
        &Tr(InputBox(card, "FileName", Fill(0.31f, 0.29f, 0.95f, 0.39f), "report", 60), "تقرير");
    m.ExportStatusText = &Label(card, "Status", Fill(0.05f, 0.245f, 0.95f, 0.285f), "", 18,
                                pal::kInk, TextAnchor::MiddleLeft);
    // Passes a reference to the browser's path label, not its text. The exports can then use the
    // folder shown at the time of the click; a string taken here would stay as it was when the
    // screen was built.
    const Args folderPath = {Ref<Text>(folder.Path)};
    AddCardButtons(
        exportWindow,
        {CardButton("Text", Fill(0.05f, 0.13f, 0.265f, 0.235f), {"Text", "نص"}, pal::kPrimary)
             .Font(22)
             .Calls(m, editor_op::ExportTXT, folderPath),
         CardButton("CSV", Fill(0.285f, 0.13f, 0.5f, 0.235f), {"CSV", "CSV"}, pal::kPrimary)
             .Font(22)
             .Calls(m, editor_op::ExportCSV, folderPath),
         CardButton("QuestionsCSV", Fill(0.52f, 0.13f, 0.735f, 0.235f),
                    {"CSV by question", "CSV حسب السؤال"}, pal::kPrimary)
             .Font(22)
             .Calls(m, editor_op::ExportQuestionsCSV, folderPath),
         CardButton("PDF", Fill(0.755f, 0.13f, 0.95f, 0.235f), {"PDF", "PDF"}, pal::kPrimary)
             .Font(22)
             .Calls(m, editor_op::ExportPDF, folderPath),
         CardButton("Close", Fill(0.35f, 0.02f, 0.65f, 0.11f), {"Close", "إغلاق"}, pal::kMuted)
             .Font(22)
             .Closes()});
    BindShowHide(exportButton, exportWindow.window, show_op::Show);
    m.ExportReportFileWindow = &exportWindow.window;
}

}  // namespace

// Builds a file browser that starts in `folder` below the data folder and lists what matches
// `pattern`. A chosen entry is sent as `message` to `receiver`; with a null receiver the caller
// reads the path itself. The FileManager goes on `holder` if one is given, otherwise on the
// browser's own frame.
FileManager& BuildBrowser(GameObject& parent, const Anchors& a, const std::string& pattern,
                          const std::string& folder, GameObject* receiver,
                          const std::string& message, GameObject* holder) {
    Device& d = parent.device();
    MakeFolder(d, folder);
    GameObject& frame = Node(parent, "Browser", a);
    // The whole path, as handed over; people see it below the data folder.
    // A header of fixed height over the entries, however tall the browser is.
    GameObject& header = Node(frame, "Header", {{0, 1}, {1, 1}, {0, 44}, {0, -22}, {0.5f, 0.5f}});
    // FileManager keeps the current folder in this label, and exports read it from there, so it
    // has to exist although it is hidden at once.
    Text& path =
        Label(header, "Path", Fill(0, 0, 1, 1), "", 18, pal::kMuted, TextAnchor::MiddleLeft);
    path.gameObject().SetActive(false);
    // Stretched over the header but 110 narrower and moved 55 to the right, which frees the left
    // 110 for Up. In a header 400 wide it is 290 wide around 255, so it runs from 110 to 400,
    // while Up covers 0 to 96.
    Text& where = Label(header, "Where", {{0, 0}, {1, 1}, {-110, 0}, {55, 0}, {0.5f, 0.5f}}, "", 20,
                        pal::kMuted, TextAnchor::MiddleLeft);
    auto& caption = frame.AddComponent<PathCaption>();
    caption.source = &path;
    caption.shown = &where;
    Button& up = Tr(TextButton(header, "Up", {{0, 0}, {0, 1}, {96, -4}, {48, 0}, {0.5f, 0.5f}},
                               "Up", pal::kMuted, {1, 1, 1, 1}, 20),
                    "أعلى");
    // Fills the frame except for its top 52: the header's 44 and a gap of 8. In a frame 300 high
    // the list takes the lower 248.
    GameObject& listFrame =
        Panel(frame, "Entries", {{0, 0}, {1, 1}, {0, -52}, {0, -26}, {0.5f, 0.5f}},
              Color::Rgb(240, 243, 250), 12);
    GameObject& row = Panel(listFrame, "Row", Fill(0, 0, 1, 1), pal::kCard, 10);
    row.AddComponent<Button>();
    Label(row, "Text", Fill(0.04f, 0, 0.96f, 1), "", 22, pal::kInk, TextAnchor::MiddleLeft);
    ListView view = ScrollList(listFrame, row, 48);
    auto& fm = (holder ? *holder : frame).AddComponent<FileManager>();
    fm.DataPanel = view.content;
    fm.Content = view.row->GetComponent<RectTransform>();
    fm.VScrollbar = view.bar;
    fm.Path = &path;
    fm.FileType = pattern;
    // Checked while the scene is built, so a wrong message name shows up then and not when a file
    // is chosen. Without a receiver there is nothing to check.
    if (receiver) RequireReceiver(*receiver, message);
    fm.SendMessageToObject = receiver;
    fm.MessageText = message;
    fm.HandlesBackKey = false;
    // A calm tint that keeps the name readable, rather than a warning red.
    fm.SelectedColor = Color::Rgb(186, 206, 250);
    // Without a data folder the starting path stays unset, in step with MakeFolder, which creates
    // nothing in that case.
    if (!d.dataDir().empty()) fm.ListPath = {d.dataDir() + "/" + folder};
    Bind(up.onClick, fm, editor_op::ButtonBack);
    return fm;
}

// The list of questions shared by the editor and the host's panel. The caller still has to set a
// mode and bind that mode's event; until then no operation is attached to a click.
ButtonsList& BuildQuestionList(GameObject& parent, const Anchors& a) {
    GameObject& frame = Panel(parent, "QuestionList", a, Color::Rgb(240, 243, 250), 12);
    GameObject& row = Panel(frame, "Row", Fill(0, 0, 1, 1), pal::kCard, 10);
    row.AddComponent<Button>();
    Label(row, "Text", Fill(0.03f, 0, 0.97f, 1), "", 22, pal::kInk, TextAnchor::MiddleLeft);
    ListView view = ScrollList(frame, row, 52);
    auto& list = frame.AddComponent<ButtonsList>();
    list.DataPanel = view.content;
    list.CloneButton = view.row->GetComponent<RectTransform>();
    list.ScrollBarData = view.bar;
    return list;
}

namespace {

// Shows an object on the host alone: it follows the marker that the quiz controller shows there.
struct HostOnly {
    // Both are references, so the holder node and the marker have to outlive every use of this
    // helper, but the helper itself may be temporary: only the components it adds stay behind.
    GameObject& holder;
    GameObject& marker;
    void operator()(GameObject& o) const {
        auto& shown = holder.AddComponent<ShownWith>();
        shown.target = &marker;
        shown.follower = &o;
        // Hidden at once, so that the control does not show on a player's device before the
        // watcher has first looked at the marker.
        o.SetActive(false);
    }
};

// The Questions panel: a question file's questions, a click sending one to every player now.
void BuildQuestionsPanel(const HostPanelsParts& p, CreateEditManager& m, const HostOnly& follow) {
    auto panel = CardWindow(p.canvas, {"QuestionsPanel",
                                       {"Send a question", "أرسل سؤالاً"},
                                       Fill(0.04f, 0.04f, 0.96f, 0.86f),
                                       Fill(0.03f, 0.04f, 0.97f, 0.86f),
                                       Fill(0.05f, 0.89f, 0.95f, 0.97f)});
    GameObject& card = panel.card;
    GameObject& files = Tall(Node(card, "Files", Fill(0.03f, 0.04f, 0.38f, 0.87f)),
                             Fill(0.04f, 0.56f, 0.96f, 0.87f));
    // This is the host's own manager, not the menu's. It gets only the browser, the list and the
    // status text, since questions are sent here and not edited.
    m.fManager = &BuildBrowser(files, Fill(0, 0, 1, 1), "*.qen", kQuestionsFolder, &m.gameObject(),
                               editor_op::SelectedFile);
    ButtonsList& list = BuildQuestionList(card, Fill(0.4f, 0.14f, 0.97f, 0.87f));
    Tall(list.gameObject(), Fill(0.04f, 0.14f, 0.96f, 0.54f));
    list.ModeSendQuestion = true;
    m.bList = &list;
    m.StatusText = &Tall(Label(card, "Status", Fill(0.4f, 0.03f, 0.7f, 0.12f), "", 20, pal::kInk,
                               TextAnchor::MiddleLeft),
                         Fill(0.04f, 0.03f, 0.62f, 0.12f));
    AddCardButtons(panel, {CardButton("Close", Fill(0.72f, 0.03f, 0.97f, 0.12f), {"Close", "إغلاق"},
                                      pal::kMuted)
                               .Font(24)
                               .OnTall(Fill(0.66f, 0.03f, 0.96f, 0.12f))
                               .Closes()});
    // The question goes to the quiz controller with the event's own arguments; the listener added
    // below to the same event does the local tidying up.
    BindPassingArgs(list.onSendQuestion, p.quizController, game_op::Send_Question_To_Cients);
    // The listener keeps a Ref and tests it before use, instead of holding on to a plain pointer
    // to the window.
    Ref<GameObject> panelRef = &panel.window;
    Device& d = card.device();
    // Relies on the event carrying five strings followed by an int32_t, in the order TakeAsked
    // expects. any_cast throws on another type, so a change to what onSendQuestion passes must be
    // made here too.
    list.onSendQuestion.AddListener([panelRef, &d](const Args& a) {
        if (panelRef) panelRef->SetActive(false);  // the question is on screen now
        // Asked once a game: the bank must not draw it again.
        auto text = [&a](size_t i) { return std::any_cast<const std::string&>(a.at(i)); };
        if (QuestionsList* bank = QuestionsList::instance(d))
            bank->TakeAsked(
                {text(0), text(1), text(2), text(3), text(4), std::any_cast<int32_t>(a.at(5))});
    });
    Button& open =
        Tr(Tall(TextButton(p.topBar, "QuestionsButton", Fill(0.545f, 0.15f, 0.655f, 0.85f),
                           "Questions", Color::Rgb(40, 70, 170), {1, 1, 1, 1}, 20),
                Fill(0.51f, 0.06f, 0.73f, 0.5f)),
           "الأسئلة");
    BindShowHide(open, panel.window, show_op::Show);
    // Only the button is tied to the host marker. The panel itself starts closed and is opened by
    // this button, so it needs no watcher of its own.
    follow(open.gameObject());
}

// Save report: a folder, a name, Save.
void BuildSaveReportWindow(const HostPanelsParts& p, const HostOnly& follow) {
    auto save = CardWindow(p.canvas, {"SaveReportWindow",
                                      {"Save the report", "احفظ التقرير"},
                                      Fill(0.2f, 0.06f, 0.8f, 0.94f),
                                      Fill(0.03f, 0.12f, 0.97f, 0.88f)});
    GameObject& card = save.card;
    // The FileManager is placed on the window itself through the last argument, while the
    // browser's visible parts still go into the card.
    FileManager& folder = BuildBrowser(card, Fill(0.05f, 0.33f, 0.95f, 0.82f), "*.rpt",
                                       kReportsFolder, nullptr, "", &save.window);
    Caption(card, "NameCaption", Fill(0.05f, 0.19f, 0.3f, 0.3f), "Report name", "اسم التقرير");
    // The students list serves its save only; the end window shows the results.
    GameObject& studentsHolder = Node(card, "Students", Fill(0, 0, 0, 0));
    // An inactive holder of no size: the component on it is needed for its SaveFile operation and
    // never draws its rows.
    studentsHolder.SetActive(false);
    auto& students = studentsHolder.AddComponent<ButtonsList_students>();
    // Gives SaveFile the browser whose folder the report goes to; the name and status text follow
    // in the next lines.
    students.fManager = &folder;
    students.SaveFileName =
        &Tr(InputBox(card, "FileName", Fill(0.31f, 0.19f, 0.95f, 0.3f), "class", 60), "الصف");
    students.StatusText = &Label(card, "Status", Fill(0.05f, 0.15f, 0.95f, 0.19f), "", 18,
                                 pal::kInk, TextAnchor::MiddleLeft);
    AddCardButtons(
        save,
        {CardButton("Save", Fill(0.05f, 0.04f, 0.48f, 0.15f), {"Save", "حفظ"}, pal::kGood)
             .Calls(students, editor_op::SaveFile),
         CardButton("Close", Fill(0.52f, 0.04f, 0.95f, 0.15f), {"Close", "إغلاق"}, pal::kMuted)
             .Closes()});
    Button& saveReport = Tr(TextButton(p.endCard, "SaveReport", Fill(0.51f, 0.03f, 0.73f, 0.12f),
                                       "Save report", pal::kPrimary, {1, 1, 1, 1}, 24),
                            "احفظ التقرير");
    BindShowHide(saveReport, save.window, show_op::Show);
    follow(saveReport.gameObject());
}

}  // namespace

// Adds the host's controls to the game scene. Every device may build them, because their buttons
// stay hidden unless the host marker is active.
void BuildHostPanels(const HostPanelsParts& p) {
    Device& d = p.canvas.device();
    auto& m = d.CreateObject("HostQuestions").AddComponent<CreateEditManager>();
    // One empty node on the canvas carries the watchers of all host-only buttons, so they do not
    // depend on the menus and cards that hold those buttons.
    const HostOnly follow{Node(p.canvas, "HostOnly", Fill(0, 0, 0, 0)), p.hostMarker};
    BuildQuestionsPanel(p, m, follow);

    // Restart at any time, confirmed.
    Button& restart = Tr(TextButton(p.menuCard, "Restart", Fill(0.3f, 0.43f, 0.7f, 0.57f),
                                    "Restart the game", pal::kGood, {1, 1, 1, 1}, 24),
                         "أعد بدء اللعبة");
    BindShowHide(restart, p.restartWindow, show_op::Show);
    // The card's parent is hidden, not the card, so the whole menu window goes and the
    // confirmation stands alone.
    BindShowHide(restart, *p.menuCard.parent(), show_op::Hide);
    follow(restart.gameObject());

    BuildSaveReportWindow(p, follow);
}

// Builds both screens and the small window that leads to them, and returns that window. The
// screens come first because the bindings below dereference the manager's EditorScreen and
// ReportsScreen, which are set while they are built.
GameObject& BuildTeacherScreens(Device& d, GameObject& canvas, UI_NetworkManager& ui) {
    auto& m = d.CreateObject("CreateEditManager").AddComponent<CreateEditManager>();
    BuildEditorScreen(d, canvas, m);
    BuildReportsScreen(canvas, m);

    auto w = CardWindow(
        canvas,
        {"TeacherWindow",
         {"For teachers", "للمعلمين"},
         Fill(0.3f, 0.25f, 0.7f, 0.75f),
         Fill(0.08f, 0.3f, 0.92f, 0.7f)},
        {CardButton("QuestionFiles", Fill(0.1f, 0.52f, 0.9f, 0.76f),
                    {"Question files", "ملفات الأسئلة"}, pal::kPrimary),
         CardButton("Reports", Fill(0.1f, 0.26f, 0.9f, 0.5f), {"Reports", "التقارير"},
                    pal::kPrimary),
         CardButton("Close", Fill(0.3f, 0.04f, 0.7f, 0.2f), {"Close", "إغلاق"}, pal::kMuted)
             .Closes()});
    Button& files = w.button("QuestionFiles");
    Button& reports = w.button("Reports");
    // Both choices close this window as well as opening a screen, so it is not left open over or
    // behind the screen.
    for (Button* b : {&files, &reports}) BindShowHide(*b, w.window, show_op::Hide);
    BindShowHide(files, *m.EditorScreen, show_op::Show);
    BindShowHide(reports, *m.ReportsScreen, show_op::Show);
    // Tells the menu which screens deal with the Back key themselves, so that it can leave the key
    // to them.
    ui.ScreensWithOwnBackKey = {m.EditorScreen, m.ReportsScreen};
    ui.Window_Teacher = &w.window;
    return w.window;
}

}  // namespace qm
