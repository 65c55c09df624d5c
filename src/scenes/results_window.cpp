#include "scenes/results_window.h"

#include <string>
#include <vector>

#include "scenes/ui_kit.h"

namespace qm {

using namespace kit;
namespace pal = kit::palette;

namespace {

// The horizontal span x0 to x1 is a fraction of the width and serves both the caption and the
// row's text, which keeps the two lined up.
struct Column {
    const char* name;
    const char* caption;
    const char* arabic;
    float x0, x1;
    TextAnchor align = TextAnchor::MiddleCenter;
};

// Leaves room on two sides: the scrollbar stands to the right, from 0.97, and the captions stand
// above, from 0.86.
const Anchors kViewport = Fill(0.01f, 0.02f, 0.96f, 0.85f);

// A row template of one text per column, and the captions above the list.
GameObject& Columns(GameObject& frame, GameObject& row, const std::vector<Column>& columns) {
    // Over the rows' own span (the scroll view's), so each caption stands above its values.
    GameObject& header = Node(frame, "Captions", kViewport);
    header.GetComponent<RectTransform>()->anchorMin.y = 0.86f;
    header.GetComponent<RectTransform>()->anchorMax.y = 1;
    for (const Column& c : columns) {
        Tr(Label(header, c.name, Fill(c.x0, 0, c.x1, 1), c.caption, 18, pal::kMuted, c.align),
           c.arabic);
        // A row's texts at one size: what does not fit is cut with an ellipsis.
        Label(row, c.name, Fill(c.x0, 0, c.x1, 1), "", 20, pal::kInk, c.align).oneLine = true;
    }
    return header;
}

// A scroll view below the captions; its content panel holds the inactive row template.
void ScrollView(GameObject& frame, GameObject& row, float rowHeight, ListPanel& list) {
    ListView view = ScrollList(frame, row, rowHeight, kViewport, Fill(0.97f, 0.02f, 0.995f, 0.85f));
    list.DataPanel = view.content;
    list.CloneButton = view.row->GetComponent<RectTransform>();
    list.ScrollBarData = view.bar;
}

// The top three on steps, 1st in the middle and highest, 2nd at the start side, 3rd at the end
// side (the mirrored layout swaps the sides); each name stands on its step.
void BuildPodium(GameObject& podium, ButtonsList_players_scores& table) {
    struct Step {
        const char* name;
        float x0, x1, top;  // of the podium; the block reaches up to `top`
    };
    const Step steps[] = {
        {"First", 0.335f, 0.665f, 0.84f}, {"Second", 0, 0.33f, 0.55f}, {"Third", 0.67f, 1, 0.4f}};
    for (size_t k = 0; k < 3; ++k) {
        const Step& s = steps[k];
        GameObject& step = Node(podium, s.name, Fill(s.x0, 0, s.x1, 1));
        GameObject& block =
            Panel(step, "Block", Fill(0.03f, 0, 0.97f, s.top), table.TopThree[k], 10);
        Text& name =
            Label(step, "Name", Fill(0, s.top + 0.01f, 1, s.top + 0.15f), "", 22, pal::kInk);
        name.oneLine = true;  // a long name is cut with an ellipsis
        name.bold = true;
        Text& place = Label(block, "Place", Fill(0.05f, 0.45f, 0.95f, 0.95f), "", 40, pal::kInk);
        place.bold = true;
        Text& score = Label(block, "Score", Fill(0.05f, 0.06f, 0.95f, 0.42f), "", 24, pal::kInk);
        score.oneLine = true;
        step.SetActive(false);
        table.Podium[k] = {&step, block.GetComponent<Image>(), &name, &score, &place};
    }
}

}  // namespace

ResultListsView BuildResultLists(GameObject& card) {
    // Most of the card is the table, so a class's first eight and more stand without scrolling;
    // the podium stands before it: at its start side on a wide screen, above it on a tall one.
    GameObject& tableFrame = Tall(Panel(card, "PlayersScores", Fill(0.44f, 0.4f, 0.97f, 0.895f),
                                        Color::Rgb(240, 243, 250), 12),
                                  Fill(0.03f, 0.35f, 0.97f, 0.655f));
    GameObject& tableRow = Panel(tableFrame, "Row", Fill(0, 0, 1, 1), pal::kCard, 10);
    Columns(tableFrame, tableRow,
            {{"Name", "Player", "اللاعب", 0.11f, 0.42f, TextAnchor::MiddleLeft},
             {"Answered", "Answered", "الإجابات", 0.42f, 0.58f},
             {"Right", "Right", "صحيحة", 0.58f, 0.72f},
             {"Wrong", "Wrong", "خاطئة", 0.72f, 0.86f},
             {"Score", "Score", "النقاط", 0.86f, 0.98f},
             // After the five the table fills by position; drawn first.
             {"Rank", "Rank", "المركز", 0.01f, 0.1f}});
    auto& table = tableFrame.AddComponent<ButtonsList_players_scores>();
    static_assert(ButtonsList_players_scores::kRankText == 5);
    ScrollView(tableFrame, tableRow, 32, table);
    GameObject& podium = Tall(Node(card, "Podium", Fill(0.03f, 0.4f, 0.42f, 0.895f)),
                              Fill(0.08f, 0.665f, 0.92f, 0.9f));
    BuildPodium(podium, table);

    GameObject& answersFrame = Tall(
        Panel(card, "MyAnswers", Fill(0.03f, 0.135f, 0.97f, 0.385f), Color::Rgb(240, 243, 250), 12),
        Fill(0.03f, 0.135f, 0.97f, 0.34f));
    GameObject& answerRow = Panel(answersFrame, "Row", Fill(0, 0, 1, 1), pal::kCard, 10);
    Columns(answersFrame, answerRow,
            {{"Question", "Your answers", "إجاباتك", 0.02f, 0.5f},
             {"RightAnswer", "Right answer", "الإجابة الصحيحة", 0.5f, 0.75f},
             {"MyAnswer", "Your answer", "إجابتك", 0.75f, 0.98f}});
    auto& answers = answersFrame.AddComponent<ButtonsList_student_score>();
    answers.WrongAnswered = Color::Rgb(250, 214, 214);
    ScrollView(answersFrame, answerRow, 40, answers);
    // A host who only hosts has no answers: the table, and the podium beside it, take their room.
    Roomy(tableFrame, answersFrame, Fill(0.44f, 0.135f, 0.97f, 0.895f),
          Fill(0.03f, 0.135f, 0.97f, 0.655f));
    Roomy(podium, answersFrame, Fill(0.03f, 0.25f, 0.42f, 0.895f),
          Fill(0.08f, 0.665f, 0.92f, 0.9f));
    return {table, answers};
}

ReportListsView BuildReportLists(GameObject& parent, const Anchors& studentsArea,
                                 const Anchors& answersArea) {
    GameObject& studentsFrame =
        Panel(parent, "Students", studentsArea, Color::Rgb(240, 243, 250), 12);
    GameObject& studentRow = Panel(studentsFrame, "Row", Fill(0, 0, 1, 1), pal::kCard, 10);
    // The Button belongs on the template, before the list makes rows from it, so that each
    // student's row can be clicked.
    studentRow.AddComponent<Button>();
    Columns(
        studentsFrame, studentRow,
        {{"Name", "Student", "الطالب", 0.03f, 0.7f}, {"Result", "Right", "صحيحة", 0.7f, 0.97f}});
    auto& students = studentsFrame.AddComponent<ButtonsList_students>();
    ScrollView(studentsFrame, studentRow, 40, students);

    GameObject& answersFrame =
        Panel(parent, "StudentAnswers", answersArea, Color::Rgb(240, 243, 250), 12);
    GameObject& answerRow = Panel(answersFrame, "Row", Fill(0, 0, 1, 1), pal::kCard, 10);
    Columns(answersFrame, answerRow,
            {{"Question", "Question", "السؤال", 0.02f, 0.5f},
             {"RightAnswer", "Right answer", "الإجابة الصحيحة", 0.5f, 0.75f},
             {"MyAnswer", "Answer", "الإجابة", 0.75f, 0.98f}});
    auto& answers = answersFrame.AddComponent<ButtonsList_student_score>();
    answers.WrongAnswered = Color::Rgb(250, 214, 214);
    ScrollView(answersFrame, answerRow, 40, answers);
    // Starts hidden; the students list gets a pointer to these answers, which is its way to fill
    // and reveal them.
    answersFrame.SetActive(false);
    students.studentScore = &answers;
    return {students, answers};
}

QuestionListsView BuildQuestionLists(GameObject& parent, const Anchors& questionsArea,
                                     const Anchors& answersArea) {
    GameObject& questionsFrame =
        Panel(parent, "Questions", questionsArea, Color::Rgb(240, 243, 250), 12);
    GameObject& questionRow = Panel(questionsFrame, "Row", Fill(0, 0, 1, 1), pal::kCard, 10);
    questionRow.AddComponent<Button>();
    Columns(
        questionsFrame, questionRow,
        {{"Question", "Question", "السؤال", 0.02f, 0.37f, TextAnchor::MiddleLeft},
         {"RightAnswer", "Right answer", "الإجابة الصحيحة", 0.38f, 0.55f},
         {"Share", "Right", "صحيحة", 0.55f, 0.74f},
         {"Counts", "Wrong answers", "الإجابات الخاطئة", 0.75f, 0.98f, TextAnchor::MiddleLeft}});
    auto& questions = questionsFrame.AddComponent<ButtonsList_questions>();
    ScrollView(questionsFrame, questionRow, 40, questions);

    GameObject& answersFrame =
        Panel(parent, "QuestionAnswers", answersArea, Color::Rgb(240, 243, 250), 12);
    GameObject& answerRow = Panel(answersFrame, "Row", Fill(0, 0, 1, 1), pal::kCard, 10);
    Columns(answersFrame, answerRow,
            {{"Name", "Student", "الطالب", 0.02f, 0.5f, TextAnchor::MiddleLeft},
             {"Answer", "Answer", "الإجابة", 0.5f, 0.82f},
             {"Points", "Points", "النقاط", 0.82f, 0.98f}});
    auto& answers = answersFrame.AddComponent<ButtonsList_question_answers>();
    answers.WrongAnswered = Color::Rgb(250, 214, 214);
    ScrollView(answersFrame, answerRow, 40, answers);
    answersFrame.SetActive(false);
    questions.answers = &answers;
    return {questions, answers};
}

}  // namespace qm
