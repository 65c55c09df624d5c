/*
 * Turns one question's tally into columns, a mark and a sentence with the share who were right.
 * Revealed decides whether this device shows the chart at all and passes the game's figures to
 * Show, which fills whichever scene objects are set and then turns the chart on.
 */
#include "quiz/answers_chart.h"

#include <algorithm>

#include "quiz/game_rules.h"
#include "quiz/quiz_game.h"
#include "services/languages.h"

namespace qm {

// Adding half the divisor rounds to the nearest: 1 of 8 is (200 + 8) / 16 = 13. The clamp keeps
// the ends exact: 1 of 300 rounds to 0 but gives 1, and 299 of 300 rounds to 100 but gives 99.
int32_t RightSharePercent(int32_t right, int32_t of) {
    if (of <= 0 || right <= 0) return 0;
    if (right >= of) return 100;
    const int64_t nearest =
        (200 * static_cast<int64_t>(right) + of) / (2 * static_cast<int64_t>(of));
    return static_cast<int32_t>(std::clamp<int64_t>(nearest, 1, 99));
}

void AnswersChart::Revealed(const QuizGame& game) {
    if (&game.rules() != &EveryoneAnswersRules() || !game.env().Hosts() ||
        game.correctAnswerNumber < 1)
        return Hide();
    Show(game.currentQuestion, game.answerTallyAsShown(), game.correctAnswerNumber,
         game.answerersCount());
}

void AnswersChart::Show(const std::string& question, const std::vector<int32_t>& counts,
                        int32_t right, int32_t of) {
    const size_t n = std::min(counts.size(), Columns.size());
    // The largest count fills the whole track; it stays 0 with no counts, as there is then no
    // element to take.
    const int32_t most = n ? *std::max_element(counts.begin(), counts.begin() + n) : 0;
    // The shown columns share the width, in the tiles' order; the layout mirrors them.
    for (size_t i = 0; i < Columns.size(); ++i) {
        const Column& c = Columns[i];
        if (!c.column) continue;
        c.column->SetActive(i < n);
        if (i >= n) continue;
        if (auto* rt = c.column->GetComponent<RectTransform>()) {
            // With three counts the second column runs from 1/3 to 2/3 of the width.
            rt->anchorMin.x = static_cast<float>(i) / static_cast<float>(n);
            rt->anchorMax.x = static_cast<float>(i + 1) / static_cast<float>(n);
        }
        if (c.count) c.count->text = std::to_string(counts[i]);
        if (c.bar) {
            c.bar->anchorMax.y = most > 0 ? static_cast<float>(counts[i]) / most : 0;
            c.bar->gameObject().SetActive(counts[i] > 0);
        }
        // Columns count from 0, the right answer from 1.
        if (c.mark) c.mark->SetActive(static_cast<int32_t>(i) + 1 == right);
    }
    if (QuestionText) QuestionText->text = question;
    if (ShareText) {
        const int32_t rightCount = right >= 1 && static_cast<size_t>(right) <= n
                                       ? counts[static_cast<size_t>(right - 1)]
                                       : 0;
        const std::string percent = std::to_string(RightSharePercent(rightCount, of)) + "%",
                          r = std::to_string(rightCount), m = std::to_string(of);
        GameObject& o = ShareText->gameObject();
        auto* change = o.GetComponent<ChangeLanguage>();
        // Added at the first reveal and found again at later ones.
        if (!change) change = &o.AddComponent<ChangeLanguage>();
        change->Languages = {percent + " right (" + r + "/" + m + ")",
                             "إجابات صحيحة " + percent + " (" + r + " من " + m + ")"};
        change->ChangeTheLanguage();
    }
    gameObject().SetActive(true);
}

}  // namespace qm
