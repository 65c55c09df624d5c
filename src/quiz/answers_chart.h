// The host's chart after the reveal of an everyone-answers question: how many of the class chose
// each answer, a bar per tile in the tile's colour and letter, the right one marked, and the
// share who were right. The scene builds its objects; the quiz controller hands it each reveal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace qm {

class QuizGame;

// The whole percent of `of` that `right` is, to the nearest, yet never 0 while someone was right
// nor 100 while someone was not; 0 of none is 0.
int32_t RightSharePercent(int32_t right, int32_t of);

class AnswersChart : public Component {
    QM_COMPONENT(AnswersChart, Component)
  public:
    static void BindMethods(MethodTable&) {}

    // One tile's column: the count over its bar, the bar (grown from its track's foot to its
    // share of the largest count), and the right answer's mark beside its letter.
    struct Column {
        Ref<GameObject> column;
        Ref<Text> count;
        Ref<RectTransform> bar;
        Ref<GameObject> mark;
    };
    std::array<Column, 4> Columns;
    Ref<Text> QuestionText, ShareText;

    // Shown on the host of an everyone-answers game; hidden on any other device or game.
    void Revealed(const QuizGame& game);
    // Counts by tile, the right tile (1 to counts.size()) and the players asked.
    void Show(const std::string& question, const std::vector<int32_t>& counts, int32_t right,
              int32_t of);
    void Hide() { gameObject().SetActive(false); }
};

}  // namespace qm
