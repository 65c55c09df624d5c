/*
 * Regroups answers recorded per student into statistics per question, and finds who gave the
 * answers to one of them. ReportByQuestion walks the students once, keeps an entry for each pair
 * of question and right answer, and lets Count add to it. Only when all is counted are the answers
 * within each entry ordered, and then the entries, lowest share of right answers first.
 * WhoAnswered matches on the same pair, with null read as empty, so it finds the answers behind a
 * row.
 */
#include "questions/report_questions.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/score.h"

namespace qm {

// Rounds halves up in whole numbers: 1 right of 8 is (200 + 8) / 16 = 13 for 12.5, and 2 of 3 is
// (400 + 3) / 6 = 67. A question nobody was asked gives 0 instead of a division by zero.
size_t QuestionStats::PercentRight() const {
    return asked == 0 ? 0 : (right * 200 + asked) / (2 * asked);
}

namespace {

// The statistics together with what only the sorting needs. earliestPlace is the lowest position
// the question had in a student's list, and firstPlayer the first student who had it there.
struct Building {
    QuestionStats stats;
    size_t earliestPlace = 0, firstPlayer = 0;
    std::vector<size_t> firstGiven;  // per entry of stats.answers: when it was first seen
};

void Count(Building& b, const Question_form& f, size_t seen) {
    QuestionStats& s = b.stats;
    ++s.asked;
    const bool right = IsRightAnswer(f.score);
    s.right += right;
    const std::string answer = TextOrEmpty(f.myAnswer);
    // An empty answer still counts as asked, but not as answered, and gets no tally.
    if (answer.empty()) return;
    ++s.answered;
    auto it = std::find_if(s.answers.begin(), s.answers.end(),
                           [&](const AnswerTally& t) { return t.answer == answer; });
    if (it == s.answers.end()) {
        // The tally is marked right by its text, while s.right above goes by the score. firstGiven
        // must grow in the same step, as the two lists share their indexes.
        s.answers.push_back({answer, 0, answer == s.rightAnswer});
        b.firstGiven.push_back(seen);
        // push_back may have moved the elements, so the iterator is taken anew.
        it = s.answers.end() - 1;
    }
    ++it->count;
}

void OrderAnswers(Building& b) {
    // Indexes are sorted instead of the tallies, so that firstGiven can still be looked up by the
    // original position.
    std::vector<size_t> order(b.stats.answers.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto& a = b.stats.answers;
    std::sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        if (a[x].right != a[y].right) return a[x].right;
        if (a[x].count != a[y].count) return a[x].count > a[y].count;
        return b.firstGiven[x] < b.firstGiven[y];
    });
    std::vector<AnswerTally> sorted;
    sorted.reserve(order.size());
    for (size_t i : order) sorted.push_back(a[i]);
    // When no student gave the right answer it is added with a count of 0, so the first entry is
    // always the right one. firstGiven no longer lines up after this, so Count must not follow.
    if (sorted.empty() || !sorted.front().right)
        sorted.insert(sorted.begin(), AnswerTally{b.stats.rightAnswer, 0, true});
    b.stats.answers = std::move(sorted);
}

}  // namespace

std::vector<QuestionStats> ReportByQuestion(const std::vector<Player_data>& players) {
    std::map<std::pair<std::string, std::string>, size_t> index;
    std::vector<Building> built;
    size_t seen = 0;
    for (size_t p = 0; p < players.size(); ++p) {
        if (!players[p].Questions) continue;
        const auto& forms = *players[p].Questions;
        for (size_t place = 0; place < forms.size(); ++place) {
            const Question_form& f = forms[place];
            auto key = std::make_pair(TextOrEmpty(f.question), TextOrEmpty(f.rightAnswer));
            // The map holds positions, not pointers, because `built` moves its elements as it
            // grows. built.size() is the place a new entry is about to get.
            auto [it, added] = index.try_emplace(key, built.size());
            if (added) {
                Building b;
                b.stats.question = key.first;
                b.stats.rightAnswer = key.second;
                b.earliestPlace = place;
                b.firstPlayer = p;
                built.push_back(std::move(b));
            }
            Building& b = built[it->second];
            // Strictly less, so that among students with the question at the same place the first
            // one stays recorded.
            if (place < b.earliestPlace) {
                b.earliestPlace = place;
                b.firstPlayer = p;
            }
            Count(b, f, seen++);
        }
    }
    for (Building& b : built) OrderAnswers(b);
    // Fractions compared exactly: right_x / asked_x < right_y / asked_y.
    std::stable_sort(built.begin(), built.end(), [](const Building& x, const Building& y) {
        // Cross-multiplying avoids rounding: 1 of 2 against 2 of 3 compares 1 * 3 with 2 * 2, and
        // 3 < 4 puts the first question ahead. Each entry has been counted at least once, so asked
        // is not zero.
        const auto lx = x.stats.right * y.stats.asked, ly = y.stats.right * x.stats.asked;
        if (lx != ly) return lx < ly;
        if (x.earliestPlace != y.earliestPlace) return x.earliestPlace < y.earliestPlace;
        return x.firstPlayer < y.firstPlayer;
    });
    std::vector<QuestionStats> out;
    out.reserve(built.size());
    for (Building& b : built) out.push_back(std::move(b.stats));
    return out;
}

std::vector<PlayerAnswer> WhoAnswered(const std::vector<Player_data>& players,
                                      std::string_view question, std::string_view rightAnswer) {
    std::vector<PlayerAnswer> out;
    for (const Player_data& p : players) {
        if (!p.Questions) continue;
        for (const Question_form& f : *p.Questions) {
            if (f.question.value_or({}) != question || f.rightAnswer.value_or({}) != rightAnswer)
                continue;
            // One row per matching answer, so a student who had the question twice appears twice.
            out.push_back({TextOrEmpty(p.name), TextOrEmpty(f.myAnswer), f.score});
        }
    }
    return out;
}

}  // namespace qm
