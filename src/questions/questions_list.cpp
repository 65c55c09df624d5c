/*
 * Carries the question bank through a game: it is loaded or fed, drawn from at random, and saved
 * without what was asked. Draws erase from QuestionDataData, while loaded_ keeps a copy of the
 * last load and asked_ the draws since; saving compares the three to decide what to take off the
 * file on disk. Loading puts a new list in place of the shared one, but feeding and importing
 * change the list in place. The bank files are read and written under FolderLock.
 */
#include "questions/questions_list.h"

#include <algorithm>
#include <optional>

#include "questions/stored_files.h"

namespace qm {

// "\r\n" counts once, because the step over "\r" lands on the "\n" that the next test counts.
// "a\r\nb" gives 2, one for the line end and one for the unended last line; "a\n" gives 1 and an
// empty text 0.
size_t CountLines(std::string_view text) {
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\n' || text[i] == '\r') ++lines;
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;
    return lines;
}

// QM_TRY hands a read or decode error straight to the caller. An empty list is an error as well,
// so a caller that gets a list has at least one question to draw.
Result<std::vector<Question_Data>> ReadQuestionsOf(const std::string& path) {
    const std::vector<uint8_t> bytes = QM_TRY(ReadFileBytes(path));
    StoredQuestions stored = QM_TRY(ReadStoredQuestions(bytes));
    if (stored.kind == StreamKind::Report) return Error{path + " is a report, not questions"};
    if (stored.questions.empty()) return Error{path + " holds no questions"};
    return std::move(stored.questions);
}

void QuestionsLevel::BindMethods(MethodTable& t) {
    t.Bind("ImportQuestions", &QuestionsLevel::ImportQuestions);
}

void QuestionsLevel::ImportQuestions() {
    std::string path = device().dataDir() + "/" + kImportedLevelFile;
    auto text = ReadFileText(path);
    if (!text) {
        device().log().Error("File not found! " + path);
        return;
    }
    device().log().Info(std::to_string(CountLines(*text)));
    // The list is changed in place, so a QuestionsList that took this pointer in Start and still
    // holds it sees the imported questions. When the file cannot be read, the return above leaves
    // the old list standing.
    QuestionDataData->clear();
    *QuestionDataData = ParseQuestionList(*text);
}

void QuestionsList::BindMethods(MethodTable& t) {
    t.Bind("LoadQuestionNow", &QuestionsList::LoadQuestionNow);
    t.Bind("NextQuestion", &QuestionsList::NextQuestion);
    t.Bind("CheckIfQuestionsEndReloadThemAgain",
           &QuestionsList::CheckIfQuestionsEndReloadThemAgain);
    t.Bind("SaveFile", &QuestionsList::SaveFile);
    t.Bind("ExportQuestions", &QuestionsList::ExportQuestions);
    t.Bind("ImportQuestions", &QuestionsList::ImportQuestions);
}

void QuestionsList::Start() {
    FilePath = device().dataDir() + "/";
    QuizStatics& quiz = Quiz(device());
    int32_t count;
    if (quiz.isNetworking) {
        count = networkingMaxQuestions;  // the host loads the working bank next
        // Copied now because loading a bank later replaces the list, and TopUp needs the scene's
        // own questions after that.
        builtIn_ = *QuestionDataData;
    } else {
        GameObject* levels = LevelQuestionObject.get();
        GameObject* level =
            levels ? levels->Child(static_cast<size_t>(quiz.currentLevel)) : nullptr;
        QuestionsLevel* ql = level ? level->GetComponent<QuestionsLevel>() : nullptr;
        QM_ASSERT(ql != nullptr,
                  "no question list for level " + std::to_string(quiz.currentLevel + 1));
        QuestionDataData = ql->QuestionDataData;  // the same list: draws empty the level's list too
        count = static_cast<int32_t>(QuestionDataData->size());
    }
    levelmaxQuestions = count;
    if (Component* c = quiz.controller.get()) device().Call(*c, "UpdateQuestionsNumber", {count});
}

void QuestionsList::LoadQuestionNow() {
    Draw(true);
}
void QuestionsList::NextQuestion() {
    Draw(false);
}

void QuestionsList::Draw(bool firstOfGame) {
    if (QuestionDataData->empty()) {
        device().log().Warning("The question bank is empty; no question to draw");
        return;
    }
    int32_t index = device().RandomRange(0, static_cast<int32_t>(QuestionDataData->size()));
    // A first draw can end here without touching the bank: the question is neither sent nor erased
    // and stays available to later draws.
    if (firstOfGame && !LoadQuestionOnStart) return;
    LoadQuestion(index);
    // The copy must be taken before the erase below. Draws from a fed bank are not recorded,
    // because asked_ lists what Save takes off "file.db" and these questions came from another
    // file.
    if (!fed_) asked_.push_back((*QuestionDataData)[static_cast<size_t>(index)]);
    // Erasing is what prevents repeats. It comes after LoadQuestion, so the count shown there
    // still includes the question just drawn.
    QuestionDataData->erase(QuestionDataData->begin() + index);
}

void QuestionsList::TakeAsked(const Question_Data& q) {
    // The sent texts come without the null/empty distinction the stored ones may keep.
    auto same = [&q](const Question_Data& b) {
        return TextOrEmpty(b.question) == TextOrEmpty(q.question) &&
               TextOrEmpty(b.answer1) == TextOrEmpty(q.answer1) &&
               TextOrEmpty(b.answer2) == TextOrEmpty(q.answer2) &&
               TextOrEmpty(b.answer3) == TextOrEmpty(q.answer3) &&
               TextOrEmpty(b.answer4) == TextOrEmpty(q.answer4) && b.time == q.time;
    };
    // Only the first match is taken, so a second copy of the same question can still be drawn; a
    // question that is not in the bank changes nothing.
    auto it = std::find_if(QuestionDataData->begin(), QuestionDataData->end(), same);
    if (it == QuestionDataData->end()) return;
    if (!fed_) asked_.push_back(*it);
    QuestionDataData->erase(it);
    if (AllQuestionsCountUI) AllQuestionsCountUI->text = std::to_string(QuestionDataData->size());
}

void QuestionsList::LoadQuestion(int32_t num) {
    // at() throws on a num outside the list, negative ones included, since the cast makes them
    // huge. The copy keeps the question independent of the list while the controller runs.
    const Question_Data q = QuestionDataData->at(static_cast<size_t>(num));
    if (AllQuestionsCountUI) AllQuestionsCountUI->text = std::to_string(QuestionDataData->size());
    if (Component* c = Quiz(device()).controller.get())
        device().Call(*c, "Send_Question_To_Cients",
                      {TextOrEmpty(q.question), TextOrEmpty(q.answer1), TextOrEmpty(q.answer2),
                       TextOrEmpty(q.answer3), TextOrEmpty(q.answer4), q.time});
}

namespace {

// Takes one copy of each of `drawn` off `list`, where it still is.
void RemoveDrawn(std::vector<Question_Data>& list, const std::vector<Question_Data>& drawn) {
    for (const Question_Data& q : drawn) {
        auto it = std::find(list.begin(), list.end(), q);
        // Erasing keeps the order of the rest, which DrawnFromLoaded needs for its comparison: A,
        // B, C less B leaves A, C. A question already gone from the list is passed over.
        if (it != list.end()) list.erase(it);
    }
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Only Good comes with questions. After Missing or MovedAside the path is free to write, but after
// Unmovable the old file is still there, so callers must not write to that name.
QuestionsList::StoredBank QuestionsList::ReadStored(const std::string& filename) {
    const std::string path = FilePath + filename;
    // Tested before reading, so that an absent file is an ordinary state and not a problem
    // reported to the person.
    if (!PathTaken(path)) return {};
    std::string why;
    if (auto bytes = ReadFileBytes(path)) {
        auto list = ReadQuestionBank(*bytes);
        if (list) return {Stored::Good, std::move(list.value())};
        why = list.error();
    } else {
        why = bytes.error();
    }
    auto aside = MoveAside(path);
    if (!aside) {
        device().ReportFileProblem(
            filename + " cannot be read (" + why + ") nor moved aside: " + aside.error(), false);
        return {Stored::Unmovable, {}};
    }
    device().ReportFileProblem(
        filename + " could not be read (" + why + "); it was kept as " + NameOf(*aside), false);
    return {Stored::MovedAside, {}};
}

Result<void> QuestionsList::Write(const std::string& filename,
                                  const std::vector<Question_Data>& list) {
    return WriteFileAtomic(FilePath + filename, WriteQuestionBank(list));
}

bool QuestionsList::Saved(Result<void> r) {
    if (!r) device().ReportFileProblem(r.error(), true);
    return r.ok();
}

void QuestionsList::TopUp(std::vector<Question_Data>& bank) {
    const size_t need = static_cast<size_t>(networkingMaxQuestions), had = bank.size();
    for (const Question_Data& q : builtIn_) {
        if (bank.size() >= need) break;
        // Questions the bank already holds are skipped. With 20 in the bank and 10 built-in ones,
        // 3 of them already there, five of the other seven are added to reach 25. If the built-in
        // list runs out first, the bank stays short.
        if (std::find(bank.begin(), bank.end(), q) == bank.end()) bank.push_back(q);
    }
    if (bank.size() == had) return;
    device().log().Warning("The stored questions were too few for a game (" + std::to_string(had) +
                           "); " + std::to_string(bank.size() - had) +
                           " built-in questions were added");
}

void QuestionsList::Loaded(std::vector<Question_Data> list) {
    // Must come before the move below, which empties `list`.
    loaded_ = list;
    asked_.clear();
    fed_ = false;
    // A new vector rather than an assignment: the old one may be shared with a level since Start,
    // and that level keeps its questions.
    QuestionDataData = std::make_shared<std::vector<Question_Data>>(std::move(list));
}

void QuestionsList::Feed(std::vector<Question_Data> list) {
    // loaded_ and asked_ are left alone, so Save can still take the draws made before the feed off
    // "file.db".
    fed_ = true;
    *QuestionDataData = std::move(list);
}

// True when the bank is exactly loaded_ less asked_, in the same order. The sizes give a quick no:
// with 25 loaded and 3 asked, the bank must hold 22. A bank changed in another way, such as by an
// import, fails unless it happens to match, and Save then writes it as it stands.
bool QuestionsList::DrawnFromLoaded() const {
    if (loaded_.size() != QuestionDataData->size() + asked_.size()) return false;
    std::vector<Question_Data> expected = loaded_;
    RemoveDrawn(expected, asked_);
    return expected == *QuestionDataData;
}

void QuestionsList::SaveFile(std::string filename) {
    if (device().dataDir().empty()) return;  // a device without a data folder keeps nothing
    Saved(Save(filename));
}

Result<void> QuestionsList::Save(const std::string& filename) {
    // Held to the end of the function, so that reading the file, removing the draws and writing it
    // back are one step to others who take the same lock.
    FolderLock lock(device().dataDir());
    const bool takeDraws = filename == "file.db" && DrawnFromLoaded();
    StoredBank stored = ReadStored(filename);  // an unreadable file goes aside first
    if (stored.state == Stored::Unmovable) {
        return Error{"cannot save " + FilePath + filename +
                     ": the file there cannot be read and stays as it is"};
    }
    std::vector<Question_Data> list = *QuestionDataData;
    if (fed_ && filename == "file.db") {
        // A chosen file's questions are not the working bank's: only its own draws leave it.
        list = stored.state == Stored::Good ? std::move(stored.list) : loaded_;
        RemoveDrawn(list, asked_);
        QM_TRY(Write(filename, list));
        // Reached only when the write succeeded. The written list becomes the new baseline and
        // asked_ is emptied, so the next save does not take the same draws off twice; after a
        // failed write both stay for another try. The fed questions in the bank are not touched.
        loaded_ = std::move(list);
        asked_.clear();
        return {};
    }
    // Starts from the disk, not from memory. If 30 were loaded, 5 asked here, and another copy has
    // since saved 4 different draws, the file holds 26 and 21 are written.
    if (takeDraws && stored.state == Stored::Good) {
        list = std::move(stored.list);
        RemoveDrawn(list, asked_);
    }
    QM_TRY(Write(filename, list));
    // The bank takes on what was written, so draws saved by another copy disappear from memory
    // too, and asked_ starts empty again.
    if (takeDraws) Loaded(std::move(list));
    return {};
}

void QuestionsList::LoadFile(std::string filename) {
    if (device().dataDir().empty()) return;
    FolderLock lock(device().dataDir());
    StoredBank stored = ReadStored(filename);
    if (stored.state == Stored::Good) {
        Loaded(std::move(stored.list));
        return;
    }
    // A missing file is made from the bank; the bank keeps its questions either way.
    if (stored.state != Stored::Unmovable) Saved(Write(filename, *QuestionDataData));
}

void QuestionsList::CheckIfQuestionsEndReloadThemAgain() {
    const bool chosen = !Quiz(device()).questionsFile.empty();
    // Without a data folder only a chosen file can refill the bank; with neither, the bank and the
    // question count stay as they are.
    if (device().dataDir().empty() && !chosen) return;
    const size_t need = static_cast<size_t>(networkingMaxQuestions);
    // Filled before the first load can replace the list; on later calls it is normally set already
    // and must not pick up a partly drawn bank.
    if (builtIn_.empty()) builtIn_ = *QuestionDataData;
    if (!device().dataDir().empty()) {
        // The controller is told after the lock is released.
        FolderLock lock(device().dataDir());
        StoredBank main = ReadStored("file.db");
        const bool mainGood = main.state == Stored::Good;
        std::vector<Question_Data> bank = mainGood ? std::move(main.list) : *QuestionDataData;
        bool writeMain = !mainGood;
        std::optional<StoredBank> reserve;
        // The reserve is opened only when it is needed. If `reserve` stays unset, its state is
        // unknown and the write further down leaves that file alone.
        if (!mainGood || bank.size() < need) {
            reserve = ReadStored("file_temp.db");
            if (reserve->state == Stored::Good) {
                // The reserve replaces the main bank instead of being merged with it: 10 questions
                // in "file.db" and 20 in the reserve give 20, which TopUp then tries to raise to
                // 25.
                bank = std::move(reserve->list);
                writeMain = true;
            }
        }
        if (bank.size() < need) {
            TopUp(bank);
            writeMain = true;
        }
        if (reserve && (reserve->state == Stored::Missing || reserve->state == Stored::MovedAside))
            Saved(Write("file_temp.db", bank));
        // A file that could be neither read nor moved is left in place, and the game goes on with
        // the bank in memory.
        if (writeMain && main.state != Stored::Unmovable) Saved(Write("file.db", bank));
        // Has to come before FeedChosenFile: it clears fed_ and sets the working bank, which the
        // draws fall back on when the chosen file cannot be read.
        Loaded(std::move(bank));
    }
    if (chosen) FeedChosenFile();
    // Even the built-in questions may be fewer than a game: the game is as long as the bank.
    // A game that ended early on a short chosen file gets its full length back here.
    const int32_t count = static_cast<int32_t>(std::min(QuestionDataData->size(), need));
    // Both records of the game's length are checked, since the shared one can differ while this
    // component's own is right. A bank of 12 gives a count of 12, a bank of 60 gives 25.
    if (count != levelmaxQuestions || count != Quiz(device()).MaxQuestionsCount) {
        levelmaxQuestions = count;
        if (Component* c = Quiz(device()).controller.get())
            device().Call(*c, "UpdateQuestionsNumber", {levelmaxQuestions});
    }
}

void QuestionsList::FeedChosenFile() {
    const std::string& path = Quiz(device()).questionsFile;
    auto read = ReadQuestionsOf(path);
    if (!read) {
        device().log().Warning("The chosen question file was not read: " + read.error() +
                               "; the game draws from the working bank");
        return;
    }
    Feed(std::move(*read));
}

void QuestionsList::ExportQuestions() {
    std::string path = device().dataDir() + "/" + kExportedQuestionsFile;
    // Writes what is left in the bank now, so questions already drawn are not in the export.
    auto r = WriteFileAtomic(path, FormatQuestionList(*QuestionDataData));
    if (!r) device().log().Error("Cannot export " + path + ": " + r.error());
}

void QuestionsList::ImportQuestions() {
    std::string path = device().dataDir() + "/" + kExportedQuestionsFile;
    auto text = ReadFileText(path);
    if (!text) {
        device().log().Error("File not found! " + path);
        return;
    }
    // loaded_ and asked_ keep their old contents, so an imported list that does not match them is
    // saved to "file.db" whole, unless the bank is a fed one.
    QuestionDataData->clear();
    *QuestionDataData = ParseQuestionList(*text);
}

}  // namespace qm
