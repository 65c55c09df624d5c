// The two lists of the end window of a class game: the results table (a row per player) and the
// answers of this device's player, each in a scroll view under a line of captions.
#pragma once

#include "editor/questions_list.h"
#include "editor/result_lists.h"
#include "editor/students_list.h"
#include "engine/engine.h"
#include "scenes/ui_kit.h"

namespace qm {

struct ResultListsView {
    ButtonsList_players_scores& table;
    ButtonsList_student_score& answers;
};

// Builds both lists into the end window's card, between its title and its buttons.
ResultListsView BuildResultLists(GameObject& card);

struct ReportListsView {
    ButtonsList_students& students;
    ButtonsList_student_score& answers;  // hidden until a student is clicked
};

// A report's students (name and result; a click shows that student's answers) at `studentsArea`
// of `parent`, and the answers list at `answersArea`.
ReportListsView BuildReportLists(GameObject& parent, const kit::Anchors& studentsArea,
                                 const kit::Anchors& answersArea);

struct QuestionListsView {
    ButtonsList_questions& questions;
    ButtonsList_question_answers& answers;  // hidden until a question is clicked
};

// A report by question (share right and each answer's count, hardest first; a click shows who
// answered what) at `questionsArea` of `parent`, and who answered what at `answersArea`.
QuestionListsView BuildQuestionLists(GameObject& parent, const kit::Anchors& questionsArea,
                                     const kit::Anchors& answersArea);

}  // namespace qm
