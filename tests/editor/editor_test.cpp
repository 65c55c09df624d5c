// The file browser's walk and hand-over, the question editor's form and files, and the report
// viewer's open, save and exports, on a real data folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/lan_statics.h"
#include "editor/create_edit_manager.h"
#include "engine/files.h"
#include "print/report_pdf.h"
#include "questions/questions_list.h"
#include "questions/report_export.h"
#include "questions/stored_files.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The name joins the process id and a per-process counter, so test processes running side by side
// and tests running one after another each get their own folder: the first call in process 1234
// gives qm-editor-1234-0, the next qm-editor-1234-1. The folder is not removed here;
// Fixture::TearDown does that.
fs::path FreshDir() {
    static int counter = 0;
    auto p = fs::temp_directory_path() /
             ("qm-editor-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so a folder left by an earlier run that never reached
    // TearDown has to be emptied before its files can mix with this test's.
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// Receives a browser's hand-over under both message names.
class Receiver : public Component {
    QM_COMPONENT(Receiver, Component)
  public:
    // The browser finds the method by its string name, so this text has to match the MessageText
    // the tests set.
    static void BindMethods(MethodTable& t) { t.Bind("Chosen", &Receiver::Chosen); }
    std::vector<std::string> got;
    // Keeps each hand-over in order, repeats included, so a test can tell one call from two with
    // the same path.
    void Chosen(std::string path) { got.push_back(std::move(path)); }
};

// The new object belongs to its parent, which holds it among its children; the returned reference
// is good for as long as the parent keeps it.
GameObject& Ui(GameObject& parent, std::string name) {
    GameObject& o = parent.CreateChild(std::move(name));
    o.AddComponent<RectTransform>();
    return o;
}

// A list's parts: a panel with an inactive row template (button, image, two texts).
struct ListParts {
    RectTransform* panel;
    RectTransform* row;
    Scrollbar* bar;
};

// Builds name > Panel > Row with the texts T0 to T2, and a Bar beside the Panel. The list
// component itself is left to the caller, who puts it on the outer object, reached as
// panel->gameObject().parent().
ListParts MakeList(GameObject& parent, std::string name) {
    GameObject& frame = Ui(parent, std::move(name));
    GameObject& panelObj = Ui(frame, "Panel");
    auto* panel = panelObj.GetComponent<RectTransform>();
    panel->sizeDelta = {300, 200};
    GameObject& row = Ui(panelObj, "Row");
    // Live() passes over inactive children, so the template is not counted as a row; only active
    // copies of it are.
    row.SetActive(false);
    row.GetComponent<RectTransform>()->sizeDelta = {0, 40};
    row.AddComponent<Button>();
    // The browser test compares rows with this grey to see that a row was not marked as chosen, so
    // both places must change together.
    row.AddComponent<Image>().color = {0.9f, 0.9f, 0.9f, 1};
    // RowText(row, i) reads these by position, which makes three columns at most. A list that
    // fills a fourth needs another text added to the template before its rows are made.
    for (int i = 0; i < 3; ++i) Ui(row, "T" + std::to_string(i)).AddComponent<Text>();
    return {panel, row.GetComponent<RectTransform>(), &Ui(frame, "Bar").AddComponent<Scrollbar>()};
}

// The members are initialised in the order declared, and each uses the one before: root is built
// from dir, and the device takes root as its data folder. Moving one above another would read it
// before it is built.
struct Fixture : ::testing::Test {
    fs::path dir = FreshDir();
    std::string root = (dir / "data").string();
    Device d{{.dataDir = root, .seed = 1, .audio = {}, .platform = {}}};
    GameObject* canvas = nullptr;

    // Derived fixtures call this first, since they hang their screens on canvas.
    void SetUp() override {
        canvas = &d.CreateObject("Canvas");
        canvas->AddComponent<RectTransform>();
    }
    // Runs before the members are destroyed, so the device still exists when its data folder
    // disappears.
    void TearDown() override { fs::remove_all(dir); }

    // Puts a FileManager on the outer object of a new list and gives it a path text beside that
    // list. No receiver is set, so a test that wants chosen files has to set SendMessageToObject
    // and MessageText itself, and run a frame before it reads rows.
    FileManager& Browser(GameObject& parent, std::string pattern = "*.*") {
        ListParts p = MakeList(parent, "Browser");
        auto& fm = p.panel->gameObject().parent()->AddComponent<FileManager>();
        fm.Content = p.row;
        fm.DataPanel = p.panel;
        fm.VScrollbar = p.bar;
        fm.Path = &Ui(parent, "Path").AddComponent<Text>();
        fm.FileType = std::move(pattern);
        return fm;
    }
    std::vector<GameObject*> Rows(const FileManager& fm) const { return Live(*fm.DataPanel); }
    // An object marked for destruction can still be among the children, so a list rebuilt in this
    // frame would show its old rows next to the new ones without the second condition.
    static std::vector<GameObject*> Live(const RectTransform& panel) {
        std::vector<GameObject*> out;
        for (auto& c : panel.gameObject().children())
            if (c->activeSelf() && !c->destroyPending()) out.push_back(c.get());
        return out;
    }
    static std::vector<std::string> Names(const std::vector<GameObject*>& rows) {
        std::vector<std::string> out;
        for (auto* r : rows) out.push_back(RowText(*r, 0)->text);
        return out;
    }
    // Gives the first row whose first text matches, or null when none does; Click turns the null
    // into a test failure.
    GameObject* RowNamed(const FileManager& fm, const std::string& text) const {
        for (auto* r : Rows(fm))
            if (RowText(*r, 0)->text == text) return r;
        return nullptr;
    }
    // ASSERT_NE leaves only this helper when the row is missing: the failure is recorded, but the
    // calling test goes on. The frame after the click lets the list rebuild, so the next Click or
    // Rows call sees the new folder.
    void Click(const FileManager& fm, const std::string& text) {
        GameObject* r = RowNamed(fm, text);
        ASSERT_NE(r, nullptr) << text;
        r->GetComponent<Button>()->Click();
        d.Frame();
    }
    // Creates the folders on the way and replaces what the file held. The default "x" is enough
    // for tests that look at names only; tests that open a question file write it with
    // WriteQuestionFile.
    void Touch(const std::string& rel, const std::string& contents = "x") {
        fs::create_directories(fs::path(root + "/" + rel).parent_path());
        std::ofstream(root + "/" + rel) << contents;
    }
};

using V = std::vector<std::string>;

// ---- file browser

TEST_F(Fixture, BrowserWalksIntoFoldersBackAndHandsAChosenFileOver) {
    // F gets one entry for each case of the filter: q.qen matches, r.rpt has another extension,
    // UsbDriveB is a drive folder below the root, and Sub is a plain folder. Of these four, Sub
    // and q.qen are expected in the listing.
    for (const char* f : {"D/F/q.qen", "D/F/r.rpt", "D/F/UsbDriveB/x.qen", "D/F/Sub/y.qen"})
        Touch(f);
    fs::create_directories(root + "/UsbDriveE");
    GameObject& browserParent = Ui(*canvas, "Window");
    // The browser is given no pointer to this form. It only shares a parent with it, and is
    // expected to show it when the back key is pressed at the root.
    GameObject& mainForm = Ui(browserParent, "MainForm");
    mainForm.SetActive(false);
    FileManager& fm = Browser(browserParent, "*.qen");
    auto& receiver = d.CreateObject("Receiver").AddComponent<Receiver>();
    fm.SendMessageToObject = &receiver.gameObject();
    fm.MessageText = "Chosen";
    d.Frame();
    EXPECT_EQ(Names(Rows(fm)), (V{"D", "UsbDriveE"})) << "drives are listed at the root";

    Click(fm, "D");
    Click(fm, "F");
    EXPECT_EQ(fm.Path->text, root + "/D/F/");
    EXPECT_EQ(Names(Rows(fm)), (V{"Sub", "q.qen"})) << "folders first; no report, no drive";

    Click(fm, "q.qen");
    EXPECT_EQ(receiver.got, (V{root + "/D/F/q.qen"}));
    // The chosen row turns red while its neighbour keeps the template's grey, so the mark is per
    // row.
    EXPECT_EQ(RowNamed(fm, "q.qen")->GetComponent<Image>()->color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(RowNamed(fm, "Sub")->GetComponent<Image>()->color, (Color{0.9f, 0.9f, 0.9f, 1}));
    fm.ButtonDone();
    EXPECT_EQ(receiver.got.size(), 2u) << "Done hands over the path text again";

    // Hidden and shown again, the browser lists what it listed.
    fm.gameObject().SetActive(false);
    // Only the browser's own object is switched, and no folder is clicked again, so the same two
    // names show that it kept its place in D/F rather than starting at the root.
    fm.gameObject().SetActive(true);
    d.Frame();
    EXPECT_EQ(Names(Rows(fm)), (V{"Sub", "q.qen"}));

    fm.ButtonBack();
    d.Frame();
    EXPECT_EQ(fm.Path->text, root + "/D/");
    fm.ButtonBack();
    d.Frame();
    // At the root the text is empty, not the data folder's path. Code that takes a folder from
    // this text can therefore tell that none is open, as the exports do when they refuse an empty
    // one.
    EXPECT_EQ(fm.Path->text, "");
    EXPECT_EQ(Names(Rows(fm)), (V{"D", "UsbDriveE"}));
    EXPECT_TRUE(fm.gameObject().activeSelf());

    // The back key walks up, and at the root closes the browser for the main form.
    Click(fm, "D");
    // A key press takes effect in the frame that follows, so each press needs its own Frame(). The
    // first Escape goes from D to the root and leaves the browser open; only the second, with
    // ListPath already empty, closes it.
    d.input().Press(Key::Escape);
    d.Frame();
    EXPECT_TRUE(fm.ListPath.empty());
    EXPECT_TRUE(fm.gameObject().activeSelf());
    d.input().Press(Key::Escape);
    d.Frame();
    EXPECT_FALSE(fm.gameObject().activeSelf());
    EXPECT_TRUE(mainForm.activeSelf());

    fm.gameObject().SetActive(true);
    // No frame is run here: the button acts within the call, unlike the key.
    fm.ButtonBack();
    EXPECT_FALSE(fm.gameObject().activeSelf()) << "Back at the root hides the browser";
}

TEST_F(Fixture, BrowserOrdersNamesAsPeopleDoAndStaysInsideTheDataFolder) {
    // The digits and the capital F are chosen so that plain byte order would fail: it would put
    // File2 first and file10 before file2.
    for (const char* f : {"T/file10.qen", "T/File2.qen", "T/file1.qen", "T/a.qen"}) Touch(f);
    // The targets lie outside root but inside dir, so the browser must refuse them while TearDown
    // still removes them. Removing the tree deletes the links themselves and does not follow them.
    fs::create_directories(dir / "outside");
    std::ofstream(dir / "outside" / "secret.qen") << "x";
    fs::create_directory_symlink(dir / "outside", root + "/T/link");
    fs::create_symlink(dir / "outside" / "secret.qen", root + "/T/z.qen");
    FileManager& fm = Browser(*canvas, "*.qen");
    auto& receiver = d.CreateObject("Receiver").AddComponent<Receiver>();
    fm.SendMessageToObject = &receiver.gameObject();
    fm.MessageText = "Chosen";
    fm.StatusText = &d.CreateObject("Status").AddComponent<Text>();
    d.Frame();
    Click(fm, "T");
    // Links are listed like what they point to: the folder link comes first with the folders, and
    // z.qen sorts among the files. The refusal comes only when one is clicked.
    EXPECT_EQ(Names(Rows(fm)),
              (V{"link", "a.qen", "file1.qen", "File2.qen", "file10.qen", "z.qen"}));

    Click(fm, "link");
    // ListPath holds one entry per open folder, so 1 means the browser is still in T.
    EXPECT_EQ(fm.ListPath.size(), 1u) << "a link out of the data folder is not followed";
    EXPECT_EQ(fm.StatusText->text, "link leads out of the data folder and is not opened");
    Click(fm, "z.qen");
    EXPECT_TRUE(receiver.got.empty()) << "nor is a file it points to handed over";
    EXPECT_EQ(fm.StatusText->text, "z.qen leads out of the data folder and is not opened");
    EXPECT_TRUE(
        d.log().Contains("Not following a link out of the data folder: " + root + "/T/link"));
}

// In each pair the left name must come first, and the reverse must be false, as a sort needs a
// strict order. Runs of digits compare as numbers: x9y precedes x10 because 9 < 10 settles it
// before the y is reached, and v007 precedes v8 because 7 < 8. A name that is the start of
// another, as q is of q1, comes first.
TEST(FileManagerOrder, NumbersByValueLettersWithoutCase) {
    const std::pair<const char*, const char*> less[] = {
        {"a2", "a10"}, {"A", "b"}, {"b", "C"}, {"x9y", "x10"}, {"q", "q1"}, {"v007", "v8"}};
    for (auto [a, b] : less) {
        EXPECT_TRUE(FileManager::NameLess(a, b)) << a << " < " << b;
        EXPECT_FALSE(FileManager::NameLess(b, a)) << b << " < " << a;
    }
}

// ---- question editor

struct Editor : Fixture {
    CreateEditManager* m = nullptr;
    FileManager* fm = nullptr;
    ButtonsList* list = nullptr;
    GameObject* form = nullptr;
    Image* save = nullptr;
    // The Save button's colour when nothing is unsaved. Tests compare with it to see the button
    // return from NeedToSaveTheFileColor.
    Color normal{0.2f, 0.5f, 0.9f, 1};

    // Wires one editor screen: a click on a file row reaches the manager as "SelectedFile", and a
    // click on a question row as "EditQuestion". Both are looked up by name, so a renamed method
    // breaks the link without a compile error. The first frame runs last, when the fields are set.
    void SetUp() override {
        Fixture::SetUp();
        fs::create_directories(root + "/F");
        GameObject& screen = Ui(*canvas, "Editor");
        fm = &Browser(screen, "*.qen");
        // Leaves Escape to the editor, where it answers an open confirmation with no, instead of
        // walking the browser up a folder.
        fm->HandlesBackKey = false;
        ListParts lp = MakeList(screen, "Questions");
        list = &lp.panel->gameObject().parent()->AddComponent<ButtonsList>();
        list->CloneButton = lp.row;
        list->DataPanel = lp.panel;
        list->ScrollBarData = lp.bar;
        list->ModeEditQuestion = true;
        form = &Ui(screen, "Form");
        form->SetActive(false);
        list->QusetionForm = form;
        GameObject& saveObj = Ui(screen, "Save");
        save = &saveObj.AddComponent<Image>();
        save->color = normal;
        GameObject& mo = Ui(screen, "Manager");
        m = &mo.AddComponent<CreateEditManager>();
        m->fManager = fm;
        m->bList = list;
        m->EditQuestionWindow = form;
        m->BtnSave = save;
        m->EditorScreen = &screen;
        auto field = [&](const char* n) { return &Ui(*form, n).AddComponent<InputField>(); };
        m->input_question = field("Question");
        m->input_answer_1 = field("A1");
        m->input_answer_2 = field("A2");
        m->input_answer_3 = field("A3");
        m->input_answer_4 = field("A4");
        m->input_counter = field("Time");
        m->SaveFileName = &Ui(screen, "Name").AddComponent<InputField>();
        m->StatusText = &Ui(screen, "Status").AddComponent<Text>();
        m->FormError = &Ui(*form, "Error").AddComponent<Text>();
        m->SaveChangesWindow = &Ui(screen, "SaveChanges");
        m->SaveChangesWindow->SetActive(false);
        m->ConfirmFileWindow = &Ui(screen, "ConfirmFile");
        m->ConfirmFileWindow->SetActive(false);
        m->ConfirmFileText = &Ui(*m->ConfirmFileWindow, "Title").AddComponent<Text>();
        m->ImportWindow = &Ui(screen, "Import");
        m->ImportWindow->SetActive(false);
        m->ImportFileName = &Ui(*m->ImportWindow, "FileName").AddComponent<InputField>();
        m->ImportTime = &Ui(*m->ImportWindow, "Time").AddComponent<InputField>();
        m->ImportReport = &Ui(*m->ImportWindow, "Report").AddComponent<Text>();
        fm->SendMessageToObject = &mo;
        fm->MessageText = "SelectedFile";
        list->onEditQuestion.AddDynamicCall(*m, "EditQuestion");
        Quiz(d).isNetworking = true;  // a host's bank: no level list to start from
        bank = &d.CreateObject("Bank").AddComponent<QuestionsList>();
        bank->LoadQuestionOnStart = false;
        d.Frame();
    }
    // Makes the smallest question that can be stored: one right answer and the wrong answer "w".
    // Answers 3 and 4 are left as they are, so a test that typed into them must clear them itself.
    void Fill(const std::string& q, const std::string& a1, const std::string& time = "10") {
        m->input_question->SetText(q);
        m->input_answer_1->SetText(a1);
        m->input_answer_2->SetText("w");
        m->input_counter->SetText(time);
    }
    // Compares stored questions, not bytes, by reading the file back through ReadQuestionFile.
    // Content that does not parse is reported as a failure and gives an empty list, so look for
    // that failure first when a test says a file is unexpectedly empty.
    std::vector<Btn_Data> OnDisk(const std::string& path) {
        auto bytes = ReadFileBytes(path);
        EXPECT_TRUE(bytes) << path;
        auto stored = ReadQuestionFile(*bytes);
        EXPECT_TRUE(stored) << stored.error();
        return stored ? *stored : std::vector<Btn_Data>{};
    }
    // Reads the rows drawn on screen, so tests run a frame after a change before they call it.
    // list->Buttons_Data shows the change at once.
    std::vector<std::string> Listed() {
        std::vector<std::string> out;
        for (auto* r : Live(*list->DataPanel)) out.push_back(RowText(*r, 0)->text);
        return out;
    }
    // Goes the way a user does, by clicking the row, so the file must be listed in the folder now
    // shown. The manager may still refuse it or ask about unsaved changes first.
    void Open(const std::string& name) { Click(*fm, name); }
    QuestionsList* bank = nullptr;
};

TEST_F(Editor, CreatesAnEmptyFileInTheFolderShownAndListsIt) {
    m->SaveFileName->SetText("math");
    // The browser is still at the root here, where no folder is open, so nothing may be created.
    m->CreateFile();
    EXPECT_EQ(m->StatusText->text, "Open a folder first, then create the file in it");
    Click(*fm, "F");
    m->CreateFile();
    d.Frame();
    EXPECT_EQ(OnDisk(root + "/F/math.qen"), std::vector<Btn_Data>{});
    EXPECT_EQ(Names(Rows(*fm)), (V{"math.qen"}));
    EXPECT_FALSE(m->filepath) << "a new file is not opened";

    // A second create of that name keeps the file.
    std::vector<Btn_Data> one = {{"q", "a", "b", "", "", 5}};
    // The file is given a question first, because an empty file written over an empty file would
    // look the same as one left alone.
    ASSERT_TRUE(WriteFileAtomic(root + "/F/math.qen", WriteQuestionFile(one)));
    m->CreateFile();
    EXPECT_EQ(OnDisk(root + "/F/math.qen"), one);
    EXPECT_EQ(m->StatusText->text, "math.qen already exists: open it, or choose another name");

    m->SaveFileName->SetText("m.qen");
    m->CreateFile();
    EXPECT_TRUE(FileExists(root + "/F/m.qen.qen")) << "the extension is appended whatever the name";
}

TEST_F(Editor, ImportsASpreadsheetOrAListWholeOrSaysPerLineWhyNothingWasImported) {
    // Covers several things at once: a byte order mark, a heading row that must not become a
    // question, semicolons as separators, a quoted cell with a line break, and text in another
    // script. The first question's time cell is empty and takes the dialog's time, while the
    // second brings its own 7.
    ASSERT_TRUE(WriteFileAtomic(root + "/F/class.csv",
                                std::string("\xEF\xBB\xBFQuestion;Right answer;Other answer;Time\n"
                                            "\"Two\nlines?\";نعم;لا;\n2+2?;4;5;7\n")));
    // Row 1 is good, row 2 has three columns and row 3 has a word for its time. Each bad row is
    // reported with its number, and the good one is not imported either.
    ASSERT_TRUE(
        WriteFileAtomic(root + "/F/bad.csv", std::string("Q?,r,w,5\nR?,r,5\nS?,r,w,ten\n")));
    ASSERT_TRUE(WriteFileAtomic(root + "/F/more.txt", std::string("M?|a|b|c|d|9\n")));
    ASSERT_TRUE(WriteFileAtomic(root + "/F/bad.txt", std::string("M?|a|b|c|d|9\nbroken\n")));
    Click(*fm, "F");
    m->ShowImport();
    EXPECT_TRUE(m->ImportWindow->activeSelf());
    EXPECT_EQ(m->ImportTime->text(), "10") << "the dialog shows the default time";

    struct Refused {
        const char* name;
        std::string report;
    };
    // The first two fail on their contents, the third on its extension and the fourth because no
    // such file exists. In each case the dialog stays open with the reason, so the user can
    // correct the name and try again.
    const Refused refused[] = {
        {"bad.csv",
         "row 2: has 3 columns, not question, right answer, one to three other answers and "
         "time\nrow 3: the time \"ten\" is not a whole number of seconds\nNothing was imported."},
        {"bad.txt",
         "line 2: has 1 field, not \"question|answer1|answer2|answer3|answer4|time\"\nNothing was "
         "imported."},
        {"class.qen", "Name a .csv or .txt file of the folder shown"},
        {"gone.csv", "gone.csv is not in the folder shown"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        m->ImportFileName->SetText(c.name);
        m->ImportFile();
        EXPECT_EQ(m->ImportReport->text, c.report);
        EXPECT_TRUE(m->ImportWindow->activeSelf());
        EXPECT_FALSE(m->filepath);
    }
    // A refused list must not leave an empty question file behind.
    EXPECT_FALSE(FileExists(root + "/F/bad.qen"));

    // No file open: a new file named after the list, opened.
    m->ImportFileName->SetText("class.csv");
    // Used only where a row gives no time: the first question is stored with 20 and the second
    // keeps 7.
    m->ImportTime->SetText("20");
    m->ImportFile();
    const std::vector<Btn_Data> imported = {{"Two\nlines?", "نعم", "لا", "", "", 20},
                                            {"2+2?", "4", "5", "", "", 7}};
    EXPECT_EQ(OnDisk(root + "/F/class.qen"), imported);
    EXPECT_EQ(m->filepath, root + "/F/class.qen");
    EXPECT_FALSE(m->ImportWindow->activeSelf());
    EXPECT_EQ(m->StatusText->text, "Imported 2 questions into class.qen");

    // A file open: the list's questions are added to it, unsaved until the teacher saves.
    m->ShowImport();
    m->ImportFileName->SetText("more.txt");
    m->ImportFile();
    std::vector<Btn_Data> both = imported;
    both.push_back({"M?", "a", "b", "c", "d", 9});
    // Two questions from class.csv plus one from more.txt make three on screen, while the file
    // still holds two until a save.
    EXPECT_EQ(list->Buttons_Data, both);
    EXPECT_TRUE(m->unsaved());
    EXPECT_EQ(OnDisk(root + "/F/class.qen"), imported);
    // The whole import is one step of undo, so a single call takes all the added questions away.
    m->Undo();
    EXPECT_EQ(list->Buttons_Data, imported);

    // With no file open, the file a list would make is never written over.
    ASSERT_TRUE(WriteFileAtomic(root + "/F/more.qen", WriteQuestionFile({})));
    // Clears the open file directly, so that the import has to make a new one. For more.txt that
    // would be more.qen, which now exists.
    m->filepath.reset();
    m->ShowImport();
    m->ImportFileName->SetText("more.txt");
    m->ImportFile();
    EXPECT_EQ(m->ImportReport->text, "more.qen already exists: open it, then import");
    EXPECT_EQ(OnDisk(root + "/F/more.qen"), std::vector<Btn_Data>{});
}

// An empty answer from FileNameProblem means the name can be used. Both kinds of slash are
// refused, whatever the platform's own separator is, while a dot inside a name, as in a.b, is
// allowed.
TEST(FileNames, PathsAndEmptyNamesAreRefused) {
    const std::pair<const char*, bool> cases[] = {
        {"math", true}, {"", false},      {"  ", false},    {".", false}, {"..", false},
        {"a/b", false}, {"..\\x", false}, {"سؤال 3", true}, {"a.b", true}};
    for (auto [name, ok] : cases) EXPECT_EQ(FileNameProblem(name, false).empty(), ok) << name;
}

TEST_F(Editor, AddsEditsAndRemovesQuestionsWithTheUnsavedColourUntilSaved) {
    Click(*fm, "F");
    m->SaveFileName->SetText("math");
    m->CreateFile();
    d.Frame();
    // CreateFile made the file but did not open it, so adding and saving are still refused until
    // it is chosen in the browser.
    m->NewQuestion();
    EXPECT_EQ(m->StatusText->text, "Choose or create a question file first");
    EXPECT_FALSE(form->activeSelf());
    m->SaveFile();
    EXPECT_EQ(m->StatusText->text, "Choose or create a question file first");

    Open("math.qen");
    ASSERT_EQ(m->filepath, root + "/F/math.qen");
    m->NewQuestion();
    EXPECT_TRUE(form->activeSelf());
    for (const char* q : {"One?", "سؤال 3 about Paris", "Three?"}) {
        // The right answer repeats the question's first wording, which later shows that an edit of
        // the question leaves the answer as it was.
        Fill(q, std::string("right ") + q);
        m->AddQuestion();
        EXPECT_TRUE(form->activeSelf()) << "appending keeps the form open";
        // After an append the form is cleared for the next question: the text is empty and the
        // time is back at its default.
        EXPECT_EQ(m->input_counter->text(), "10");
        EXPECT_EQ(m->input_question->text(), "");
        EXPECT_EQ(save->color, m->NeedToSaveTheFileColor);
    }
    d.Frame();
    EXPECT_EQ(Listed(), (V{"One?", "سؤال 3 about Paris", "Three?"}));
    EXPECT_EQ(bank->QuestionDataData->size(), 3u) << "the bank follows the list";

    // Editing the second replaces exactly it and closes the form.
    Live(*list->DataPanel)[1]->GetComponent<Button>()->Click();
    EXPECT_TRUE(m->EditMode);
    EXPECT_EQ(m->input_question->text(), "سؤال 3 about Paris");
    EXPECT_EQ(m->input_counter->text(), "10");
    m->input_question->SetText("Two?");
    // Spaces around the number and a leading plus are accepted, so this is stored as 25.
    m->input_counter->SetText(" +25 ");
    // The same button serves both uses: in EditMode it replaces the question being edited, where
    // it otherwise appends a new one.
    m->AddQuestion();
    EXPECT_FALSE(form->activeSelf());
    EXPECT_FALSE(m->EditMode);

    d.Frame();
    Live(*list->DataPanel)[2]->GetComponent<Button>()->Click();
    m->RemoveQuestion();
    d.Frame();
    EXPECT_EQ(Listed(), (V{"One?", "Two?"}));
    // The removal before this ended EditMode, so a second press has no question to act on and must
    // not take the next one in the list.
    m->RemoveQuestion();
    EXPECT_EQ(list->Buttons_Data.size(), 2u) << "remove outside editing does nothing";

    m->SaveFile();
    EXPECT_EQ(save->color, normal);
    auto disk = OnDisk(root + "/F/math.qen");
    ASSERT_EQ(disk.size(), 2u);
    EXPECT_EQ(disk[1].question, "Two?");
    EXPECT_EQ(disk[1].answer1, "right سؤال 3 about Paris");
    EXPECT_EQ(disk[1].time, 25);
    EXPECT_EQ((*bank->QuestionDataData)[1].question, "Two?");
}

TEST_F(Editor, AFormThatCannotBeStoredSaysWhyAndChangesNothing) {
    Click(*fm, "F");
    m->SaveFileName->SetText("f");
    m->CreateFile();
    d.Frame();
    Open("f.qen");
    m->NewQuestion();
    struct Case {
        const char *question, *right, *time, *why;
    };
    // The time is read before its range is checked: 99999999999 does not fit the 32-bit field and
    // counts as no number at all, while -1 and 3601 are read and then found outside 0 to 3600. A
    // question made of a space counts as empty.
    const Case cases[] = {
        {"Q", "A", "ten", "The time must be a whole number of seconds"},
        {"Q", "A", "1.5", "The time must be a whole number of seconds"},
        {"Q", "A", "99999999999", "The time must be a whole number of seconds"},
        {"Q", "A", "-1", "The time must be from 0 (no limit) to 3600 seconds"},
        {"Q", "A", "3601", "The time must be from 0 (no limit) to 3600 seconds"},
        {" ", "A", "10", "Type the question"},
        {"Q", "", "10", "Type the right answer"},
    };
    for (const Case& c : cases) {
        Fill(c.question, c.right, c.time);
        m->AddQuestion();
        EXPECT_EQ(m->FormError->text, c.why) << c.time;
        EXPECT_EQ(m->input_counter->text(), c.time) << "the fields keep what was typed";
        EXPECT_TRUE(list->Buttons_Data.empty());
        EXPECT_EQ(save->color, normal);
    }
    Fill("Q", "A", "10");
    // Answers 3 and 4 are still empty here, so a space in answer 2 leaves no wrong answer at all.
    m->input_answer_2->SetText(" ");
    m->AddQuestion();
    EXPECT_EQ(m->FormError->text, "Type at least one wrong answer") << "one answer is no choice";
    EXPECT_TRUE(list->Buttons_Data.empty());

    // 3600 is the last time allowed. The successful add also clears the message of the failed one
    // before it.
    Fill("Q", "A", "3600");
    m->AddQuestion();
    EXPECT_EQ(list->Buttons_Data.size(), 1u);
    EXPECT_EQ(m->FormError->text, "");
    // Untimed, and the wrong answers close up over a gap.
    Fill("Untimed", "A", "0");
    m->input_answer_2->SetText("");
    m->input_answer_3->SetText("x");
    m->input_answer_4->SetText("y");
    m->AddQuestion();
    ASSERT_EQ(list->Buttons_Data.size(), 2u);
    // Answer 2 was left blank, so x and y move from places 3 and 4 to places 2 and 3. A time of 0
    // is stored as it is and means no limit.
    EXPECT_EQ(list->Buttons_Data[1], (Btn_Data{"Untimed", "A", "x", "y", "", 0}));
}

TEST_F(Editor, MovesDuplicatesAndUndoesUntilTheFileAsSaved) {
    auto q = [](const char* text) { return Btn_Data{text, "r", "w", "", "", 5}; };
    ASSERT_TRUE(WriteFileAtomic(root + "/F/abc.qen", WriteQuestionFile({q("a"), q("b"), q("c")})));
    Click(*fm, "F");
    Open("abc.qen");
    // Reads the list's data and not its rows, so no frame is needed between steps.
    auto texts = [&] {
        std::string t;
        for (const Btn_Data& b : list->Buttons_Data) t += TextOrEmpty(b.question);
        return t;
    };
    struct Step {
        const char* what;
        std::string list;
        int32_t edited;
    };
    // Editing "b", each action from the state the one before left.
    m->EditQuestion(q("b"), 1);
    // The number is the place of the question being edited, which follows it as it moves. Starting
    // from abc with b at 1, up gives bac with b at 0, and down brings it back to 1. Duplicating
    // puts the copy at 2 and goes on with the copy, so the next down moves that one past c to 3.
    const Step steps[] = {
        {"up", "bac", 0},    {"up", "bac", 0},  // the first stays first
        {"down", "abc", 1},  {"duplicate", "abbc", 2},
        {"down", "abcb", 3}, {"down", "abcb", 3},  // the last stays last
    };
    for (const Step& st : steps) {
        std::string what = st.what;
        if (what == "up") m->MoveQuestionUp();
        if (what == "down") m->MoveQuestionDown();
        if (what == "duplicate") m->DuplicateQuestion();
        EXPECT_EQ(texts(), st.list) << what;
        EXPECT_EQ(m->selectedRecord, st.edited) << what;
        EXPECT_TRUE(m->EditMode) << "the form goes on editing the question it moved";
    }
    EXPECT_TRUE(m->unsaved());
    d.Frame();
    EXPECT_EQ(Listed(), (V{"a", "b", "c", "b"}));

    // Ctrl+Z goes back a change at a time; back at the file's own list nothing is unsaved.
    for (const char* expected : {"abbc", "abc"}) {
        // The two moves that hit an end changed nothing and left no step to undo. The history is
        // abc, bac, abc, abbc, abcb, so two undos from abcb reach abc.
        d.input().Press(Key::Undo);
        d.Frame();
        EXPECT_EQ(texts(), expected);
    }
    EXPECT_FALSE(form->activeSelf()) << "undo closes a form that may edit what moved";
    // Unsaved is judged by comparing the list with what the file holds, not by counting changes:
    // two older steps remain in the history, yet nothing is unsaved.
    EXPECT_FALSE(m->unsaved());
    EXPECT_EQ(save->color, normal);
    // Two of these calls use up the remaining steps, to bac and then to abc; the third finds the
    // history empty and must do nothing.
    for (int i = 0; i < 3; ++i) m->Undo();  // through "bac" back to the file as opened
    EXPECT_EQ(texts(), "abc") << "no further back than the file as opened";
    EXPECT_EQ(*bank->QuestionDataData,
              (std::vector<Question_Data>{ToQuestionData(q("a")), ToQuestionData(q("b")),
                                          ToQuestionData(q("c"))}));

    Live(*list->DataPanel)[0]->GetComponent<Button>()->Click();
    m->RemoveQuestion();
    m->SaveFile();
    EXPECT_EQ(OnDisk(root + "/F/abc.qen"), (std::vector<Btn_Data>{q("b"), q("c")}));
    // Saving does not clear the history. Undo brings back the removed question, so the list has
    // three while the file has two, and that counts as unsaved again.
    m->Undo();
    EXPECT_EQ(texts(), "abc");
    EXPECT_TRUE(m->unsaved()) << "the file now holds two";
}

TEST_F(Editor, RenamingAndDeletingTheOpenFileAskFirst) {
    std::vector<Btn_Data> one = {{"a", "1", "2", "", "", 5}};
    ASSERT_TRUE(WriteFileAtomic(root + "/F/one.qen", WriteQuestionFile(one)));
    ASSERT_TRUE(WriteFileAtomic(root + "/F/taken.qen", WriteQuestionFile({})));
    Click(*fm, "F");
    Open("one.qen");

    m->SaveFileName->SetText("taken");
    // A name that is taken or not allowed is refused before the question is asked, so the
    // confirmation appears only for a rename that can go ahead.
    m->RenameFile();
    EXPECT_EQ(m->StatusText->text, "taken.qen already exists: choose another name");
    EXPECT_FALSE(m->ConfirmFileWindow->activeSelf());
    m->SaveFileName->SetText("../up");
    m->RenameFile();
    EXPECT_FALSE(m->ConfirmFileWindow->activeSelf()) << "a name never reaches out of the folder";

    m->SaveFileName->SetText("week 1");
    m->RenameFile();
    EXPECT_TRUE(m->ConfirmFileWindow->activeSelf());
    EXPECT_EQ(m->ConfirmFileText->text, "Rename one.qen to week 1.qen?");
    d.input().Press(Key::Escape);
    d.Frame();
    EXPECT_FALSE(m->ConfirmFileWindow->activeSelf()) << "the back key says no";
    EXPECT_TRUE(FileExists(root + "/F/one.qen"));
    // The no dropped the request, so the rename has to be asked for again; the name field still
    // holds "week 1".
    m->RenameFile();
    m->ConfirmFile_Yes();
    EXPECT_FALSE(PathTaken(root + "/F/one.qen"));
    EXPECT_EQ(OnDisk(root + "/F/week 1.qen"), one);
    // The open file follows its new name. Otherwise the next save would write one.qen again beside
    // the renamed file.
    EXPECT_EQ(m->filepath, root + "/F/week 1.qen");
    d.Frame();
    EXPECT_EQ(Names(Rows(*fm)), (V{"taken.qen", "week 1.qen"}));

    m->DeleteFile();
    EXPECT_EQ(m->ConfirmFileText->text, "Delete week 1.qen and all its questions?");
    m->ConfirmFile_No();
    EXPECT_TRUE(FileExists(root + "/F/week 1.qen"));
    m->DeleteFile();
    m->ConfirmFile_Yes();
    EXPECT_FALSE(PathTaken(root + "/F/week 1.qen"));
    // Once the file is gone the editor has no open file and no questions, so a later save cannot
    // bring it back.
    EXPECT_FALSE(m->filepath);
    EXPECT_TRUE(list->Buttons_Data.empty());
    EXPECT_EQ(m->StatusText->text, "Deleted week 1.qen");
    m->DeleteFile();
    EXPECT_EQ(m->StatusText->text, "Choose or create a question file first");
}

TEST_F(Editor, OpeningAnotherFileWithUnsavedChangesAsksFirst) {
    std::vector<Btn_Data> two = {{"a", "1", "2", "", "", 5}, {"b", "1", "2", "", "", 5}};
    ASSERT_TRUE(WriteFileAtomic(root + "/F/two.qen", WriteQuestionFile(two)));
    ASSERT_TRUE(WriteFileAtomic(root + "/F/empty.qen", WriteQuestionFile({})));
    Click(*fm, "F");
    Open("two.qen");
    EXPECT_EQ(list->Buttons_Data, two);
    EXPECT_EQ(bank->QuestionDataData->size(), 2u);

    // Saved: another file opens at once, and an empty one shows an empty list.
    Open("empty.qen");
    EXPECT_TRUE(list->Buttons_Data.empty());
    EXPECT_TRUE(bank->QuestionDataData->empty());

    Open("two.qen");
    // The form need not be shown for this: AddQuestion reads the fields and appends, which gives
    // two.qen its unsaved third question.
    Fill("c", "1");
    m->AddQuestion();
    Open("empty.qen");
    EXPECT_TRUE(m->SaveChangesWindow->activeSelf());
    EXPECT_EQ(m->filepath, root + "/F/two.qen");
    // Cancel forgets the file that was asked for and keeps both the open file and the changed
    // list.
    m->SaveChanges_Cancel();
    EXPECT_FALSE(m->SaveChangesWindow->activeSelf());
    EXPECT_EQ(list->Buttons_Data.size(), 3u);

    Open("empty.qen");
    // The order matters: the three questions are written to two.qen before empty.qen takes its
    // place as the open file. The other way round they would end up in empty.qen or be lost.
    m->SaveChanges_Save();
    EXPECT_EQ(OnDisk(root + "/F/two.qen").size(), 3u);
    EXPECT_EQ(m->filepath, root + "/F/empty.qen");
    EXPECT_TRUE(list->Buttons_Data.empty());

    Fill("d", "1");
    m->AddQuestion();
    // Leaving uses the same window as opening another file. The choice then finishes whichever
    // action was waiting, here hiding the editor.
    m->RequestLeave();
    EXPECT_TRUE(m->SaveChangesWindow->activeSelf());
    m->SaveChanges_Discard();
    EXPECT_FALSE(m->EditorScreen->activeSelf());
    EXPECT_EQ(OnDisk(root + "/F/empty.qen").size(), 0u) << "discarded";
    EXPECT_FALSE(m->unsaved());
}

TEST_F(Editor, QuittingWithUnsavedChangesAsksFirstAndQuitsOnlyAfterSaveOrDiscard) {
    std::vector<Btn_Data> one = {{"a", "1", "2", "", "", 5}};
    ASSERT_TRUE(WriteFileAtomic(root + "/F/one.qen", WriteQuestionFile(one)));
    // The platform asks MayQuit() before it closes. With unsaved changes the answer is no and the
    // window opens, and quitRequested is set later, once the user has chosen to save or discard.
    Platform& p = d.platform();
    Click(*fm, "F");
    Open("one.qen");
    ASSERT_TRUE(p.MayQuit()) << "nothing to lose";

    // What the user picks in Save changes?, what one.qen then holds, and whether it quit.
    struct Case {
        const char* choice;
        size_t onDisk;
        bool quits;
    };
    for (const Case& c :
         {Case{"Cancel", 1, false}, Case{"Discard", 1, true}, Case{"Save", 2, true}}) {
        SCOPED_TRACE(c.choice);
        // One device serves the three cases, so the flag is cleared for a later case not to pass
        // on an earlier one's quit.
        p.quitRequested = false;
        // A discard may leave no file open, in which case the next round has to open it again.
        if (!m->filepath) Open("one.qen");
        Fill(std::string("added before ") + c.choice, "1");
        m->AddQuestion();
        ASSERT_TRUE(m->unsaved());
        EXPECT_FALSE(p.MayQuit());
        EXPECT_TRUE(m->SaveChangesWindow->activeSelf());
        EXPECT_FALSE(p.quitRequested);
        if (std::string(c.choice) == "Cancel") m->SaveChanges_Cancel();
        if (std::string(c.choice) == "Discard") m->SaveChanges_Discard();
        if (std::string(c.choice) == "Save") m->SaveChanges_Save();
        EXPECT_FALSE(m->SaveChangesWindow->activeSelf());
        EXPECT_EQ(OnDisk(root + "/F/one.qen").size(), c.onDisk);
        EXPECT_EQ(p.quitRequested, c.quits);
        if (std::string(c.choice) == "Cancel") {
            EXPECT_TRUE(m->unsaved()) << "the changes are kept";
            // Drops the question added in the Cancel round, so the next round starts from the
            // single stored one. Carried over, it would make the Save round store three instead of
            // two.
            m->SaveChanges_Discard();
        }
    }
}

TEST_F(Editor, AMissingOrForeignFileLoadsNothingAndIsNeverSavedOver) {
    Click(*fm, "F");
    std::vector<Btn_Data> one = {{"a", "1", "2", "", "", 5}};
    const std::string report = root + "/F/report.qen", damaged = root + "/F/damaged.qen";
    ASSERT_TRUE(WriteFileAtomic(root + "/F/one.qen", WriteQuestionFile(one)));
    // A real report under the extension of a question file: the name passes the browser's filter,
    // so only the contents can give it away.
    ASSERT_TRUE(WriteFileAtomic(report, WriteReport({{2, "Ann", nullptr}})));
    std::vector<uint8_t> cut = WriteQuestionFile(one);
    // Half of a real question file stands for one that was damaged or only partly written.
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(WriteFileAtomic(damaged, cut));
    auto bytesOf = [](const std::string& path) { return ReadFileBytes(path).value(); };
    // Neither file can be read as questions, so the test keeps their raw bytes and compares those
    // at the end.
    const auto reportBytes = bytesOf(report), damagedBytes = bytesOf(damaged);
    // These files were written after the folder was opened, so the browser has to list it again
    // before their rows can be clicked.
    fm->AddContents();
    d.Frame();

    // Nothing open yet: a damaged file does not become the file a save writes to.
    Open("damaged.qen");
    EXPECT_EQ(m->StatusText->text, "damaged.qen is not a question file");
    EXPECT_FALSE(m->filepath.has_value());
    m->SaveFile();
    EXPECT_EQ(bytesOf(damaged), damagedBytes);

    Open("one.qen");
    // Sent straight to the manager, since a file that does not exist has no row to click.
    m->SelectedFile(root + "/F/gone.qen");
    EXPECT_TRUE(d.log().Contains("File not found!"));
    EXPECT_EQ(list->Buttons_Data, one);
    EXPECT_EQ(m->filepath, root + "/F/one.qen") << "the file on screen stays the open one";
    EXPECT_FALSE(PathTaken(root + "/F/gone.qen"));
    fm->AddContents();
    d.Frame();
    for (const char* name : {"report.qen", "damaged.qen"}) {
        Open(name);
        EXPECT_EQ(list->Buttons_Data, one);
        EXPECT_EQ(m->StatusText->text, std::string(name) + " is not a question file");
        EXPECT_EQ(m->filepath, root + "/F/one.qen");
        // The save goes to one.qen, which is still open, and not to the file just refused.
        m->SaveFile();
    }
    EXPECT_EQ(bytesOf(report), reportBytes);
    EXPECT_EQ(bytesOf(damaged), damagedBytes);
    EXPECT_EQ(OnDisk(root + "/F/one.qen"), one);
}

// ---- reports

QuestionFormList Scores(std::vector<int32_t> s) {
    auto l = std::make_shared<std::vector<Question_form>>();
    for (int32_t v : s) l->push_back({"q", "r", "m", v});
    return l;
}

struct Reports : Fixture {
    CreateEditManager* m = nullptr;
    ButtonsList_students* students = nullptr;
    ButtonsList_student_score* answers = nullptr;
    GameObject* window = nullptr;
    GameObject* exportWindow = nullptr;
    FileManager* saveBrowser = nullptr;

    // Builds the report window with its students and answers, a separate save window with its own
    // browser, and the export window. The manager gets only the fields that reports use, so code
    // shared with the question editor has to manage without the editor's.
    void SetUp() override {
        Fixture::SetUp();
        fs::create_directories(root + "/R");
        window = &Ui(*canvas, "ReportWindow");
        window->SetActive(false);
        ListParts sp = MakeList(*window, "Students");
        students = &sp.panel->gameObject().parent()->AddComponent<ButtonsList_students>();
        students->CloneButton = sp.row;
        students->DataPanel = sp.panel;
        students->ScrollBarData = sp.bar;
        ListParts ap = MakeList(*window, "Answers");
        answers = &ap.panel->gameObject().parent()->AddComponent<ButtonsList_student_score>();
        answers->CloneButton = ap.row;
        answers->DataPanel = ap.panel;
        answers->ScrollBarData = ap.bar;
        // Hidden until a student is clicked, which is how the tests see that the click opened it.
        answers->gameObject().SetActive(false);
        students->studentScore = answers;
        GameObject& saveWindow = Ui(*canvas, "SaveWindow");
        saveBrowser = &Browser(saveWindow, "*.rpt");
        students->fManager = saveBrowser;
        students->SaveFileName = &Ui(saveWindow, "Name").AddComponent<InputField>();
        students->StatusText = &Ui(saveWindow, "Status").AddComponent<Text>();
        exportWindow = &Ui(*canvas, "Export");
        m = &d.CreateObject("Manager").AddComponent<CreateEditManager>();
        m->OpenReportFileWindow = window;
        m->bStudents = students;
        m->ExportReportFileWindow = exportWindow;
        m->ExportCSBInputFileName = &Ui(*exportWindow, "Name").AddComponent<InputField>();
        m->ReportStatusText = &Ui(*canvas, "Status").AddComponent<Text>();
        m->ExportStatusText = &Ui(*exportWindow, "Status").AddComponent<Text>();
        d.Frame();
    }
    std::vector<std::vector<std::string>> StudentRows() {
        std::vector<std::vector<std::string>> out;
        for (auto* r : Live(*students->DataPanel))
            out.push_back({RowText(*r, 0)->text, RowText(*r, 1)->text});
        return out;
    }
};

TEST_F(Reports, ASavedReportReopensWithTheSameStudentsAndAnswers) {
    // Ann has three scores of 10 among five answers, which gives 3/5. Ben answered nothing and
    // gives 0/0, so an empty list must not be divided by or left out.
    Lan(d).PlayersData = {{2, "Ann", Scores({10, -10, 10, 10, -10})}, {3, "Ben", Scores({})}};
    EXPECT_EQ(CreateEditManager::GetClientResult(Lan(d).PlayersData[0]), "3/5");
    EXPECT_EQ(CreateEditManager::GetClientResult(Lan(d).PlayersData[1]), "0/0");
    students->SaveFileName->SetText("class");
    students->SaveFile();
    EXPECT_EQ(students->StatusText->text, "Open a folder first, then save into it");
    Click(*saveBrowser, "R");
    students->SaveFile();
    EXPECT_FALSE(saveBrowser->gameObject().activeSelf()) << "the browser hides after a save";
    ASSERT_TRUE(FileExists(root + "/R/class.rpt"));
    // The browser hid itself after the first save, so it is shown again for the second, which must
    // refuse the name now taken.
    saveBrowser->gameObject().SetActive(true);
    students->SaveFile();
    EXPECT_EQ(students->StatusText->text, "class.rpt already exists: choose another name");

    // With the players cleared, the rows below can come only from the file.
    Lan(d).PlayersData.clear();
    m->LoadRepoartFile(root + "/R/class.rpt");
    d.Frame();
    EXPECT_TRUE(window->activeSelf());
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(StudentRows(), (Rows{{"Ann", "3/5"}, {"Ben", "0/0"}}));
    Live(*students->DataPanel)[0]->GetComponent<Button>()->Click();
    EXPECT_TRUE(answers->gameObject().activeSelf());
    EXPECT_EQ(Live(*answers->DataPanel).size(), 5u);

    // Nothing to load: the window shows what it showed.
    window->SetActive(false);
    // A report without students and a missing file are treated alike: the window opens, and the
    // two students from before stay in it.
    ASSERT_TRUE(WriteFileAtomic(root + "/R/none.rpt", WriteReport({})));
    m->LoadRepoartFile(root + "/R/none.rpt");
    m->LoadRepoartFile(root + "/R/gone.rpt");
    d.Frame();
    EXPECT_TRUE(window->activeSelf());
    EXPECT_TRUE(d.log().Contains("File not found!"));
    EXPECT_EQ(StudentRows().size(), 2u);
}

TEST_F(Reports, ExportsWriteTheExactBytesThenOpenTheFileHalfASecondLater) {
    Lan(d).PlayersData = {{2, "Ann", Scores({10, -10, 10, 10, -10})},
                          {3, "=Ben", Scores({-10, -10, -10, -10, -10})}};
    auto& folder = Ui(*exportWindow, "Folder").AddComponent<Text>();
    m->ExportCSBInputFileName->SetText("out");
    m->ExportTXT(&folder);
    EXPECT_EQ(m->ExportStatusText->text, "Open a folder first, then export into it");

    folder.text = root + "/R/";
    // An export writes over an older file of that name, where saving a report refuses to. The old
    // text is longer than the new, so any of it left at the end would show in the exact
    // comparison.
    Touch("R/out.txt", "an older, longer export that must go entirely");
    m->ExportTXT(&folder);
    // Each student's line ends in CR LF, and one bare LF closes the file.
    EXPECT_EQ(*ReadFileText(root + "/R/out.txt"), "Ann : 3/5\r\n=Ben : 0/5\r\n\n");
    // 0.45 s is just short of the half second and the next 0.1 s passes it, at 0.55 s. Until then
    // the export window stays up and no file is opened.
    d.Run(0.45);
    EXPECT_TRUE(d.platform().openedFiles.empty());
    EXPECT_TRUE(exportWindow->activeSelf());
    d.Run(0.1);
    EXPECT_EQ(d.platform().openedFiles, (V{root + "/R/out.txt"}));
    EXPECT_FALSE(exportWindow->activeSelf());

    folder.text = root + "/R/out.txt";  // a chosen file names its folder
    m->ExportCSV(&folder);
    std::string csv = *ReadFileText(root + "/R/out.csv");
    EXPECT_EQ(csv, FormatReportCsv(Lan(d).PlayersData));
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding; without it
    // names in other scripts may come out garbled.
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    // A cell that begins with = would be run as a formula by a spreadsheet, so it gets a leading
    // apostrophe and is shown as text.
    EXPECT_NE(csv.find("'=Ben,q,r,m,-10\r\n"), std::string::npos) << "a formula cell is escaped";

    // Joined to the folder R, this name would land in the data folder itself as up.txt, which is
    // where the test looks.
    m->ExportCSBInputFileName->SetText("../up");
    m->ExportTXT(&folder);
    EXPECT_FALSE(FileExists(root + "/up.txt"));
}

TEST_F(Reports, TheQuestionsViewShowsTheHardestFirstAndWhoAnsweredWhatAndExportsIt) {
    using QL = std::vector<Question_form>;
    // Each entry is question, right answer, answer given and score. Ben left Sky unanswered, which
    // has an empty answer and the score 0.
    Lan(d).PlayersData = {
        {2, "Ann", std::make_shared<QL>(QL{{"2+2", "4", "4", 10}, {"Sky", "blue", "red", -10}})},
        {3, "Ben", std::make_shared<QL>(QL{{"2+2", "4", "5", -10}, {"Sky", "blue", "", 0}})}};
    ListParts qp = MakeList(*window, "Questions");
    // MakeList gives a row three texts and this list fills four, so the template needs one more
    // before the first frame makes rows from it.
    Ui(qp.row->gameObject(), "T3").AddComponent<Text>();  // the counts
    auto& questions = qp.panel->gameObject().parent()->AddComponent<ButtonsList_questions>();
    questions.CloneButton = qp.row;
    questions.DataPanel = qp.panel;
    questions.ScrollBarData = qp.bar;
    ListParts wp = MakeList(*window, "Who");
    auto& who = wp.panel->gameObject().parent()->AddComponent<ButtonsList_question_answers>();
    who.CloneButton = wp.row;
    who.DataPanel = wp.panel;
    who.ScrollBarData = wp.bar;
    questions.answers = &who;
    m->bQuestions = &questions;
    window->SetActive(true);
    d.Frame();

    // Takes any list panel and reads the first texts columns of each live row, so one helper
    // serves both the questions and the answers view.
    auto rows = [](ListPanel& list, size_t texts) {
        std::vector<std::vector<std::string>> out;
        for (auto* r : Live(*list.DataPanel)) {
            out.emplace_back();
            for (size_t i = 0; i < texts; ++i) out.back().push_back(RowText(*r, i)->text);
        }
        return out;
    };
    using Rows = std::vector<std::vector<std::string>>;
    // Sky was right for 0 of 2 and 2+2 for 1 of 2, so Sky moves to the front although it was asked
    // second. An unanswered question still counts among the two, and the last column counts only
    // what was not right.
    EXPECT_EQ(rows(questions, 4), (Rows{{"Sky", "blue", "0% (0/2)", "red (1) · no answer (1)"},
                                        {"2+2", "4", "50% (1/2)", "5 (1)"}}));
    Live(*questions.DataPanel)[0]->GetComponent<Button>()->Click();
    d.Frame();
    EXPECT_TRUE(who.gameObject().activeSelf());
    EXPECT_EQ(rows(who, 3), (Rows{{"Ann", "red", "-10"}, {"Ben", "(no answer)", "0"}}));

    // A report opened in its place rebuilds the view and closes the answers shown.
    ASSERT_TRUE(
        WriteFileAtomic(root + "/R/one.rpt",
                        WriteReport({{7, "Cy", std::make_shared<QL>(QL{{"Q", "a", "a", 10}})}})));
    m->LoadRepoartFile(root + "/R/one.rpt");
    d.Frame();
    EXPECT_EQ(rows(questions, 3), (Rows{{"Q", "a", "100% (1/1)"}}));
    // The answers on show belonged to a question of the earlier report, so they are closed rather
    // than left beside the new one.
    EXPECT_FALSE(who.gameObject().activeSelf());

    auto& folder = Ui(*exportWindow, "Folder").AddComponent<Text>();
    folder.text = root + "/R/";
    m->ExportCSBInputFileName->SetText("class");
    // The file name gets " questions" added, so this export and the plain one can use the same
    // name in the same folder without replacing each other.
    m->ExportQuestionsCSV(&folder);
    EXPECT_EQ(*ReadFileText(root + "/R/class questions.csv"),
              FormatQuestionsCsv(ReportByQuestion(Lan(d).PlayersData)));
    m->ExportPDF(&folder);
    // PDF support depends on the build, so both outcomes are tested: with it the file must exist
    // and start with the PDF signature, and without it no file may appear and the status has to
    // say why.
    if (PdfAvailable()) {
        auto pdf = ReadFileText(root + "/R/class.pdf");
        ASSERT_TRUE(pdf) << m->ExportStatusText->text;
        // rfind with position 0 looks only at the start of the text, so 0 means the file begins
        // with the signature.
        EXPECT_EQ(pdf->rfind("%PDF-", 0), 0u);
        EXPECT_EQ(m->ExportStatusText->text, "Exported class.pdf");
    } else {
        EXPECT_FALSE(FileExists(root + "/R/class.pdf"));
        EXPECT_EQ(m->ExportStatusText->text, "PDF export is unavailable in this build");
    }
}

}  // namespace
}  // namespace qm
