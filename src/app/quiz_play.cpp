/*
 * Plays a running quiz in place of a person and reports it as text lines. Each frame
 * HeadlessGame::Step first lets QuizPlayer::Step follow the game manager's turn counter, schedule
 * an answer on the device's clock and click the chosen button. It then drains the questions and
 * reveals the player noted, and prints them. Once the end window is up it prints the results,
 * after which a bot finishes at once while the host may save a report and wait for the others to
 * leave. Event times come from the wall clock, answer delays from the device's clock.
 */
#include "app/quiz_play.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <utility>

#include "app/host_bot_commands.h"
#include "common/lan_statics.h"
#include "engine/files.h"
#include "net/network.h"
#include "questions/stored_files.h"
#include "quiz/game_rules.h"
#include "quiz/network_game_manager.h"

namespace qm {

// The match is exact and case-sensitive. Any other text, the empty one included, gives nullopt,
// which is distinct from the mode None.
std::optional<AnswerMode> ParseAnswerMode(std::string_view text) {
    if (text == "none") return AnswerMode::None;
    if (text == "right") return AnswerMode::Right;
    if (text == "wrong") return AnswerMode::Wrong;
    if (text == "random") return AnswerMode::Random;
    if (text == "a") return AnswerMode::First;
    return std::nullopt;
}

// The right answer is taken from answer1. The key is the question's text because Choose looks it
// up by the text the game sent; when two questions share a text, the later one wins.
std::map<std::string, std::string> AnswerKey(const std::vector<Question_Data>& questions) {
    std::map<std::string, std::string> key;
    for (const Question_Data& q : questions) key[TextOrEmpty(q.question)] = TextOrEmpty(q.answer1);
    return key;
}

namespace {

// A steady clock never jumps back, but its zero point is arbitrary: the values serve for
// differences between events, not as dates.
int64_t WallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The button sits on the parent of the answer's label. A missing label, parent or button gives
// null, and Step then clicks nothing.
Button* AnswerButton(const Network_GameManager& gm, int32_t position) {
    Text* label = gm.AnswerLabel(position);
    GameObject* button = label ? label->gameObject().parent() : nullptr;
    return button ? button->GetComponent<Button>() : nullptr;
}

}  // namespace

bool QuizPlayer::Ended(Device& d) {
    Network_GameManager* gm = Network_GameManager::instance(d);
    return gm && gm->EndQuizWindow && gm->EndQuizWindow->activeSelf();
}

// Installs the callback once per manager, and again when a new manager takes the old one's place.
// The callback holds a bare pointer to this player, so the player must outlive its use.
void QuizPlayer::Watch(Device& d) {
    Network_GameManager* gm = Network_GameManager::instance(d);
    if (!gm || watched_.get() == gm) return;
    watched_ = gm;
    // Noted as it is shown, so that two questions handled in one frame are both seen.
    gm->onQuestionShown = [this, gm](int32_t number) {
        seen_.push_back({number, WallMicros(), gm->ServerSentQuestion});
    };
}

void QuizPlayer::Step(Device& d, Wakes& wakes) {
    Watch(d);
    Network_GameManager* gm = Network_GameManager::instance(d);
    if (!gm) return;
    // revealed() can stay true over many frames; remembering the turn records each reveal once.
    if (gm->game().revealed() && gm->questionTurn() != revealedTurn_) {
        revealedTurn_ = gm->questionTurn();
        reveals_.push_back({gm->questionNumber(), WallMicros(), gm->ServerSentQuestion});
    }
    if (gm->questionTurn() != turn_) {
        turn_ = gm->questionTurn();
        // A restart also counts as a turn, with no question to answer.
        // In a game that tells no device the right answer before the reveal, every shown
        // question is open.
        const bool open = !gm->game().rules().ScoresOwnAnswer() && !gm->words.empty();
        if (gm->correctAnswerNumber != 0 || open) {
            double spread =
                spread_ > 0 ? std::uniform_real_distribution<double>(0, spread_)(d.random()) : 0;
            // With think 0.5, no spread and the device's clock at 10.0, the answer falls due at
            // 10.5. A negative time means that nothing is scheduled.
            answerAt_ = mode_ == AnswerMode::None ? -1 : d.Time() + think_ + spread;
        } else {
            answerAt_ = -1;
        }
    }
    if (answerAt_ < 0) return;
    if (d.Time() < answerAt_) return wakes.At(answerAt_);
    // Cleared before the attempt, so a turn gets one try at most, even when Choose finds nothing
    // to click.
    answerAt_ = -1;
    if (gm->SubmitAnswer && gm->SubmitAnswer->activeSelf()) return;  // someone was quicker
    if (int32_t position = Choose(d))
        if (Button* b = AnswerButton(*gm, position)) b->Click();
}

// Returns a position counted from 1, or 0 for no answer. The manager must exist, which Step has
// checked. The right position comes from the game's number if set, else from matching the right
// answer's text, from the game or the key, against the shown words; the first match counts.
int32_t QuizPlayer::Choose(Device& d) const {
    const Network_GameManager& gm = *Network_GameManager::instance(d);
    const int32_t shown = static_cast<int32_t>(gm.words.size());
    if (shown < 1) return 0;
    int32_t right = gm.correctAnswerNumber;
    std::string rightText = gm.correctAnswer;
    if (rightText.empty()) {
        const auto known = key_.find(gm.ServerSentQuestion);
        if (known != key_.end()) rightText = known->second;
    }
    // Found among the answers as typed: shaped, answers differing only in marks read alike.
    for (int32_t i = 1; right == 0 && i <= shown; ++i)
        if (gm.words[static_cast<size_t>(i - 1)] == rightText) right = i;
    switch (mode_) {
        case AnswerMode::None:
            return 0;
        case AnswerMode::Right:
            return right;
        case AnswerMode::Random:
            return d.RandomRange(1, shown + 1);
        case AnswerMode::First:
            return 1;
        case AnswerMode::Wrong: {
            if (shown < 2) return 0;
            if (right == 0) return 0;                // not known here
            int32_t pick = d.RandomRange(1, shown);  // one of the others
            // The draw leaves out its upper bound, so with 4 shown and 2 right it gives 1, 2 or 3;
            // stepping over the right one turns these into 1, 3 or 4.
            return pick >= right ? pick + 1 : pick;
        }
    }
    return 0;
}

// Hands the list over and leaves an empty one, so each reveal is printed once.
std::vector<QuizPlayer::Seen> QuizPlayer::TakeReveals() {
    return std::exchange(reveals_, {});
}

std::vector<QuizPlayer::Seen> QuizPlayer::TakeSeen() {
    std::vector<Seen> out = std::move(seen_);
    seen_.clear();
    return out;
}

// Returns the exit status once the run is over, nullopt while it must go on. The player steps
// first, so a question noted in this frame is printed before the results.
std::optional<int> HeadlessGame::Step(Device& d, std::ostream& out, Wakes& wakes) {
    player_.Step(d, wakes);
    for (const QuizPlayer::Seen& s : player_.TakeSeen())
        out << "question n=" << s.number << " at_us=" << s.wallMicros << " text="
            << nlohmann::json(s.question)
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
            << std::endl;
    // The host's reveal, at once after the last answer where everyone answers.
    for (const QuizPlayer::Seen& s : player_.TakeReveals())
        if (host_) out << "reveal n=" << s.number << " at_us=" << s.wallMicros << std::endl;
    // ended_ latches, so the results and the report are written once; later frames only reach the
    // wait below.
    if (!ended_ && QuizPlayer::Ended(d)) {
        ended_ = true;
        endedAt_ = WallMicros();
        Network_GameManager* gm = Network_GameManager::instance(d);
        out << ResultsJson(host_ && gm ? gm->PlayersTabel : ShownResults(d)) << std::endl;
        if (!host_) {
            out << AnswersJson(OwnAnswers(d)) << std::endl;
            return kLanOk;
        }
        if (!options_.report.empty()) {
            auto saved = WriteFileAtomic(options_.report, WriteReport(Lan(d).PlayersData));
            if (!saved) {
                out << "error: the report was not saved: " << saved.error() << std::endl;
                return kLanError;
            }
            out << "report file=" << options_.report << std::endl;
        }
    }
    if (!ended_) return std::nullopt;
    // The server lives in this process: leaving at once could cut the end off on its way out.
    const bool alone = net::Net(d).otherPlayers().empty();
    // Wall time, so a faster device clock does not shorten the wait: 2,500,000 microseconds count
    // as 2.5 seconds.
    const double waited = static_cast<double>(WallMicros() - endedAt_) / 1e6;
    if (alone || waited >= options_.endWaitSeconds) return kLanOk;
    return std::nullopt;
}

namespace {

// One JSON object of a record's members, by their names; null texts as "".
template <typename Rec>
nlohmann::ordered_json MembersJson(const Rec& r) {
    // The ordered kind keeps the members in the order they are visited instead of sorting them by
    // name.
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    ForEachMember<Rec>([&](const auto& member) {
        const auto& field = r.*(member.ptr);
        if constexpr (kIsNullableText<decltype(field)>)
            o[std::string(member.name)] = TextOrEmpty(field);
        else
            o[std::string(member.name)] = field;
    });
    return o;
}

}  // namespace

std::string ResultsJson(const std::vector<Players_Tabel>& table) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const Players_Tabel& r : table) rows.push_back(MembersJson(r));
    // The braces around a string and a value make an object with one member. The replace handler
    // matters because dump otherwise throws on text that is not valid UTF-8.
    return nlohmann::ordered_json{{"results", rows}}.dump(-1, ' ', false,
                                                          nlohmann::json::error_handler_t::replace);
}

std::string AnswersJson(const std::vector<Question_form>& answers) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const Question_form& q : answers) rows.push_back(MembersJson(q));
    return nlohmann::ordered_json{{"answers", rows}}.dump(-1, ' ', false,
                                                          nlohmann::json::error_handler_t::replace);
}

std::vector<Players_Tabel> ShownResults(Device& d) {
    Network_GameManager* gm = Network_GameManager::instance(d);
    if (!gm || !gm->PlayersScoresList) return {};
    return gm->PlayersScoresList->Data;
}

// Without a manager or saved answers the list is empty, which AnswersJson prints as an empty
// array.
std::vector<Question_form> OwnAnswers(Device& d) {
    Network_GameManager* gm = Network_GameManager::instance(d);
    if (!gm || !gm->ClientQuestionsSaved.Questions) return {};
    return *gm->ClientQuestionsSaved.Questions;
}

}  // namespace qm
