/*
 * Runs a quiz's turns on the host and the students alike: a question opens a turn, an answer or
 * the countdown locks it, and the reveal shows the result and lets the rules choose what follows.
 * Calls from other devices enter through Receive, which checks their arguments before passing them
 * on; delays, outgoing calls and the players list go through the environment, and screen changes
 * through the view. The state of one question sits in turn_, replaced whole for each question
 * under a higher serial, so leftovers of an earlier turn can be told apart.
 */
#include "quiz/quiz_game.h"

#include <algorithm>
#include <limits>
#include <typeindex>
#include <utility>

#include "base/score.h"
#include "quiz/game_rules.h"
#include "quiz/quiz_operations.h"

namespace qm {

const char* StepName(QuizStep step) {
    switch (step) {
        case QuizStep::Result:
            return quiz_op::Show_Result_In_Server_And_Clients;
        case QuizStep::NextQuestion:
            return quiz_op::GoToNextQuestion;
        case QuizStep::FirstQuestion:
            return quiz_op::DrawFirstQuestion;
        case QuizStep::EndQuiz:
            return quiz_op::SendEndQuiz;
        case QuizStep::ScoreUp:
            return quiz_op::IncreaseOneToScore;
        case QuizStep::ScoreDown:
            return quiz_op::DecreaseOneToScore;
        case QuizStep::LevelFailed:
            return quiz_op::ShowWindowFailed;
    }
    // Reached only by a value outside the cases above. An empty name rather than a null pointer,
    // so a caller may still build a string from it.
    return "";
}

// The questions argument goes into each row as given, while count is the number of answers
// recorded for that player, so questions left unanswered show only as the difference between the
// two.
std::vector<Players_Tabel> BuildResultsTable(const std::vector<Player_data>& players,
                                             int32_t questions) {
    std::vector<Players_Tabel> table;
    table.reserve(players.size());
    for (const Player_data& p : players) {
        // Summed in 64 bits: scores from a report or a peer may be anything an int32 holds.
        int32_t right = 0, count = 0;
        int64_t sum = 0;
        // A player who never answered may have no list; the row is still added, with zeros.
        if (p.Questions)
            for (const Question_form& q : *p.Questions) {
                right += IsRightAnswer(q.score);
                sum += q.score;
                count += 1;
            }
        const auto final =
            static_cast<int32_t>(std::clamp<int64_t>(sum, 0, std::numeric_limits<int32_t>::max()));
        table.push_back({TextOrEmpty(p.name), questions, count, right, count - right, final});
    }
    // Ascending and stable, then reversed: among equal scores the later player comes first.
    std::stable_sort(
        table.begin(), table.end(),
        [](const Players_Tabel& a, const Players_Tabel& b) { return a.FinalScore < b.FinalScore; });
    // Players A, B and C with 5, 5 and 9 points sort to A, B, C and reverse to C, B, A.
    std::reverse(table.begin(), table.end());
    return table;
}

// Works on a copy, so dropping an entry leaves the environment's list as it was. The entry dropped
// is this device's own, which is the teacher's only on the hosting device.
std::vector<Player_data> PlayingPlayers(QuizEnv& env) {
    std::vector<Player_data> players = env.Players();
    if (!env.TeacherPlays())
        std::erase_if(players, [&](const Player_data& p) { return p.id == env.MyId(); });
    return players;
}

// Gives RightAnswerScore with no time left and twice that with all of it left; 10 of 20 seconds
// left add half of RightAnswerScore, rounded down. The check on time also keeps the division from
// a zero divisor. RevealArrived accepts just this range, so the two must change together.
int32_t RightAnswerPoints(bool faster, int32_t left, int32_t time) {
    if (!faster || time <= 0) return RightAnswerScore;
    return RightAnswerScore + RightAnswerScore * std::clamp(left, 0, time) / time;
}

// The players list comes first; this device's own name is used only when its id is not listed. An
// unknown id gives an empty name.
std::string QuizEnv::PlayerName(int32_t id) {
    for (const Player_data& p : Players())
        if (p.id == id) return TextOrEmpty(p.name);
    return id == MyId() ? MyName() : std::string();
}

// With no view attached, calls go to one plain QuizView shared by all games, so callers need no
// null check.
QuizView& QuizGame::view() const {
    static QuizView none;
    return view_.p ? *view_.p : none;
}

// ---- a question turn

void QuizGame::StartQuestion(const std::string& question, const std::string& answer1,
                             const std::string& answer2, const std::string& answer3,
                             const std::string& answer4, int32_t time) {
    // A question sent before the first draw (from a question file) is the first one.
    env().Cancel(QuizStep::FirstQuestion);
    currentCount += 1;
    // A fresh turn drops the old answers, locks and orders in one go. The serial is carried over
    // and raised, also by Restart, because Reveal and outcome compare against it.
    turn_ = QuestionTurn{.serial = turn_.serial + 1, .number = currentCount, .time = time};
    // Comes after the new turn is set: sharing through ShareOwnOrders fills turn_.drawn, the tally
    // and the orders, which a later reset would wipe.
    rules_->ShareQuestion(*this,
                          {question, answer1, answer2, answer3, answer4, time, currentCount});
    Show(question, answer1, answer2, answer3, answer4, time);
    // Without a time a countdown still running from an earlier question keeps running.
    if (time >= 1) {
        counter = time;
        Active_timer = true;
    }
}

void QuizGame::QuestionArrived(const std::string& question, const std::string& answer1,
                               const std::string& answer2, const std::string& answer3,
                               const std::string& answer4, int32_t time, int32_t number) {
    // This call belongs to the game in which a device scores its own answer, so a device still on
    // the other rules changes over before the turn is set up.
    if (!rules_->ScoresOwnAnswer()) SetRules(ClassGameRules());
    turn_ = QuestionTurn{.serial = turn_.serial + 1, .number = number};
    // No countdown runs here: the counter follows the host's ticks.
    Show(question, answer1, answer2, answer3, answer4, time);
}

void QuizGame::Show(const std::string& question, const std::string& answer1,
                    const std::string& answer2, const std::string& answer3,
                    const std::string& answer4, int32_t time) {
    // The right answer always arrives first; its text is noted here because the shuffle below
    // hides its place.
    correctAnswer = answer1;
    ServerSentQuestion = question;
    // The shown answers, in order; an empty third answer with a fourth present shows the fourth
    // in the third place rather than an empty button.
    words = {answer1, answer2};
    if (!answer3.empty()) words.push_back(answer3);
    if (!answer4.empty()) words.push_back(answer4);
    Shuffle(words);
    // Searched after the shuffle and counted from 1, as Answer counts: words {B, A, C} with A
    // right gives 2.
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == answer1) correctAnswerNumber = static_cast<int32_t>(i + 1);
    currentQuestion = question;
    // Comes last, so the view finds the shuffled words and the right answer's number ready.
    view().QuestionShown(time);
}

// Swaps each place with one drawn from the whole list, so RandomRange must return an index below
// n. An empty list never reaches the call.
void QuizGame::Shuffle(std::vector<std::string>& obj) {
    const int32_t n = static_cast<int32_t>(obj.size());
    for (int32_t i = 0; i < n; ++i) {
        int32_t r = env().RandomRange(0, n);
        std::swap(obj[i], obj[r]);
    }
}

// One step of the countdown. From 2, the first tick leaves 1 and tells the rules; the second
// reaches 0 and ends the turn instead.
void QuizGame::Tick() {
    if (!Active_timer) return;
    counter -= 1;
    view().Ticked();
    if (counter <= 0) {
        // Stopped before the rules act, so that the time runs out once for a question.
        Active_timer = false;
        TimeRanOut();
    } else {
        rules_->CounterTicked(*this);
    }
    view().CounterShown(counter);
}

// Only takes over the host's number. Reaching zero ends nothing here; the end of the turn comes as
// a call of its own.
void QuizGame::CounterArrived(int32_t value) {
    counter = value;
    view().CounterShown(value);
    view().Ticked();
}

void QuizGame::TimeRanOut() {
    // The rules may deal with the end of time themselves and return false; only on true does the
    // usual locking and delayed result follow.
    if (rules_->TimeRanOut(*this)) TimeFinished();
}

// Reached from this device's own countdown and from the host's call. The timedOut flag refuses
// answers at once, although the reveal follows only after a delay.
void QuizGame::TimeFinished() {
    turn_.locked = true;
    turn_.timedOut = true;
    view().Locked();
    ScheduleResult();
}

// The scheduled step cannot say which turn it was meant for, so the turn's serial waits in a queue
// and Reveal takes the front one. This holds because all result steps have the same delay and so
// run in the order they were queued.
void QuizGame::ScheduleResult() {
    resultTurns_.push_back(turn_.serial);
    env().Schedule(QuizStep::Result, 2);
}

// The position counts from 1 in this device's own order of words. A return of false means that
// nothing was recorded.
bool QuizGame::Answer(int32_t position) {
    if (position < 1 || static_cast<size_t>(position) > words.size()) return false;
    // No device takes an answer once the turn ended: neither may this player's own score.
    if (turn_.timedOut || turn_.revealed) return false;
    if (env().Hosts() && !env().TeacherPlays()) return false;
    // Where the host scores, the first answer is final: the lock set below keeps the player from
    // changing it.
    if (!rules_->ScoresOwnAnswer() && (turn_.locked || answeredThisTurn())) return false;
    myAnswerNumber = position;
    // Stored as a serial, so the next turn makes it stale without any reset.
    answeredTurn_ = turn_.serial;
    myAnswer = words[position - 1];
    if (!rules_->ScoresOwnAnswer()) {
        // Marked here and scored at the host's reveal; the others go on answering.
        turn_.locked = true;
        view().Locked();
        // The points are not known yet, hence 0; RevealArrived brings them.
        rules_->Answered(*this, 0);
        return true;
    }
    const bool right = IsRightAnswer(myAnswer, correctAnswer);
    answeredRight_ = right;
    // The score on screen moves only when this step runs, while the answer itself is recorded
    // right below.
    env().Schedule(right ? QuizStep::ScoreUp : QuizStep::ScoreDown, 2);
    const int32_t s = AnswerScore(right);
    rules_->Answered(*this, s);
    if (!ClientQuestionsSaved.Questions)
        ClientQuestionsSaved.Questions = std::make_shared<std::vector<Question_form>>();
    ClientQuestionsSaved.Questions->push_back({currentQuestion, correctAnswer, myAnswer, s});
    return true;
}

// A sender of 0 stands for this device itself, as Receive also reads it, and may pass on an answer
// for any player.
bool QuizGame::AnswerIsFromItsPlayer(Log& log, int32_t sender, int32_t playerID) {
    if (sender == 0 || sender == playerID) return true;
    log.WarningFrom(net::PeerSender(sender), "Receive_Scores",
                    "Receive_Scores: player " + std::to_string(sender) +
                        " may not answer for player " + std::to_string(playerID));
    return false;
}

// Takes an answer in the game where devices score their own. It is matched by text, not by
// position, because each device shuffles the words itself. The refusals come before the player is
// entered as having answered, so a late or stale answer does not use up the one answer allowed in
// this turn.
bool QuizGame::AnswerArrived(int32_t sender, int32_t playerID, int32_t result,
                             const std::string& word, const std::string& /*playerName*/) {
    Log& log = env().log();
    if (!AnswerIsFromItsPlayer(log, sender, playerID)) return false;
    // A few lines a second of each kind from one player: a modified client may send thousands.
    const auto warn = [&](const std::string& what) {
        log.WarningFrom(net::PeerSender(playerID), "Receive_Scores",
                        "Receive_Scores: player " + std::to_string(playerID) + " " + what);
    };
    // A time-out records nothing: once the host ended the turn, or it was revealed, an answer
    // to it comes too late on every device.
    if (turn_.timedOut || turn_.revealed) {
        // One line a turn, whichever player is late; the check for answers to another question
        // shares the flag.
        if (!turn_.lateAnswerLogged)
            log.Info("Receive_Scores: player " + std::to_string(playerID) +
                     " answered after the turn ended; ignored");
        turn_.lateAnswerLogged = true;
        return false;
    }
    // An answer to an earlier question held up on a slow link takes no place in this turn.
    if (std::find(words.begin(), words.end(), word) == words.end()) {
        const std::string line = "Receive_Scores: player " + std::to_string(playerID) +
                                 " answered another question; ignored";
        // On the host it is a late answer; on a student it is another player's answer that
        // came after the next question, as happens in every big class: one line a turn.
        if (env().Hosts())
            warn("answered another question; ignored");
        else if (!turn_.lateAnswerLogged)
            log.Info(line);
        turn_.lateAnswerLogged = true;
        return false;
    }
    // One answer per player and question turn: a repeated call earns nothing and marks nothing.
    if (std::find(turn_.answered.begin(), turn_.answered.end(), playerID) != turn_.answered.end()) {
        warn("answered this question already; ignored");
        return false;
    }
    // Entered before the claim is judged, so an answer with a false claim uses up the player's
    // turn as well.
    turn_.answered.push_back(playerID);
    auto& players = env().Players();
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const Player_data& p) { return p.id == playerID; });
    // The name shown is the sender's own from the players list: the one it sent may be anyone's.
    const std::string name = env().PlayerName(playerID);
    // Only the first answer names who took the turn. One that crossed it on the network is still
    // recorded below but leaves these fields alone.
    if (!turn_.locked) {
        turn_.lockedBy = playerID;
        turn_.lockedByName = name;
        const auto at = std::find(words.begin(), words.end(), word);
        // Counted from 1 in this device's order. The word was found in words above, so the search
        // cannot fail.
        turn_.lockedPosition = static_cast<int32_t>(at - words.begin()) + 1;
    }
    turn_.locked = true;
    // A player cannot award itself points: a claimed right answer must be this question's.
    if (result != RightAnswerScore || !IsRightAnswer(word, correctAnswer)) {
        // A plain wrong answer passes without a warning. A right score claimed for a wrong word,
        // or any other number, is logged; in each case WrongAnswerScore is recorded.
        if (result == RightAnswerScore || result != WrongAnswerScore)
            warn("claimed " + std::to_string(result) + " points; recorded as wrong");
        result = WrongAnswerScore;
    }
    view().Locked();
    view().AnswerTaken();
    // A player missing from the list still locks the turn, but there is no entry to record the
    // answer in.
    if (it != players.end()) {
        if (!it->Questions) it->Questions = std::make_shared<std::vector<Question_form>>();
        it->Questions->push_back({ServerSentQuestion, correctAnswer, word, result});
    }
    Active_timer = false;
    view().AnswerMarked(word, name);
    // Each accepted answer queues a result step, even the second in one turn; Reveal lets only one
    // of them move the game on.
    ScheduleResult();
    return true;
}

// ---- everyone answers

void QuizGame::ShareOwnOrders(const Args& question) {
    // The arguments must be laid out as StartQuestion builds them: the question, four answers, the
    // time and the number. A different type makes any_cast throw.
    const auto text = [&](size_t i) { return std::any_cast<const std::string&>(question[i]); };
    const auto number = [&](size_t i) { return std::any_cast<int32_t>(question[i]); };
    // Kept unshuffled, as the common order that the tally counts in while every player sees
    // another one.
    turn_.drawn = {text(1), text(2)};
    if (!text(3).empty()) turn_.drawn.push_back(text(3));
    if (!text(4).empty()) turn_.drawn.push_back(text(4));
    turn_.tally.assign(turn_.drawn.size(), 0);
    QuizEnv& e = env();
    for (const Player_data& p : e.Players()) {
        if (p.id == e.MyId()) continue;
        std::vector<std::string> order = turn_.drawn;
        Shuffle(order);
        std::vector<std::string> sent = order;
        // The call always carries four answers, so a question with three sends an empty fourth.
        // Only the copy is padded: the stored order keeps its true length, against which
        // OpenAnswerArrived checks positions.
        sent.resize(4);
        // Nothing in this call tells which answer is right; the student learns that at the reveal.
        e.SendToPlayer(p.id, quiz_op::Client_Receive_OpenQuestion,
                       {text(0), sent[0], sent[1], sent[2], sent[3], number(5), number(6)});
        turn_.orders.emplace_back(p.id, std::move(order));
    }
    // One answer is awaited from each player asked, and one more from a teacher who plays: 24
    // students and the teacher make 25.
    turn_.of = static_cast<int32_t>(turn_.orders.size()) + (e.TeacherPlays() ? 1 : 0);
    e.Send(quiz_op::Client_Receive_AnswerCount, net::Target::Others, {0, turn_.of});
}

// Scores an answer on the host. The player sends only a position, which is turned back into text
// through the order that player was sent: position 2 in {C, A, B} means A.
bool QuizGame::OpenAnswerArrived(int32_t playerId, int32_t position) {
    QuizEnv& e = env();
    if (!e.Hosts()) return false;
    // A few lines a second of each kind from one player: a modified client may send thousands.
    const auto ignored = [&](const std::string& why) {
        e.log().WarningFrom(
            net::PeerSender(playerId), "Server_Receive_Answer",
            "Server_Receive_Answer: player " + std::to_string(playerId) + " " + why + "; ignored");
        return false;
    };
    // A number of 0 means that no question is open, as after Restart.
    if (turn_.number == 0 || turn_.closed) return ignored("answered after the question ended");
    const std::vector<std::string>* order = nullptr;
    // The host was sent no order; its own answer refers to the words on its own screen.
    if (playerId == e.MyId()) {
        if (e.TeacherPlays()) order = &words;
    } else {
        for (const auto& [id, o] : turn_.orders)
            if (id == playerId) order = &o;
    }
    if (!order) return ignored("was not asked this question");
    // The list of points also serves as the record of who has answered, so a wrong answer needs
    // its entry too.
    for (const auto& [id, points] : turn_.points)
        if (id == playerId) return ignored("answered this question already");
    if (position < 1 || static_cast<size_t>(position) > order->size())
        return ignored("answered at position " + std::to_string(position));
    const std::string word = (*order)[static_cast<size_t>(position - 1)];
    const bool right = IsRightAnswer(word, correctAnswer);
    // The time left is the host's counter when the answer arrives, not a value the player reports.
    const int32_t points =
        right ? RightAnswerPoints(e.FasterScoresMore(), counter, turn_.time) : WrongAnswerScore;
    turn_.points.emplace_back(playerId, points);
    const auto at = std::find(turn_.drawn.begin(), turn_.drawn.end(), word);
    // Counted by place in the drawn order, the only one common to all players.
    if (at != turn_.drawn.end()) turn_.tally[static_cast<size_t>(at - turn_.drawn.begin())] += 1;
    auto& players = e.Players();
    auto it = std::find_if(players.begin(), players.end(),
                           [&](const Player_data& p) { return p.id == playerId; });
    if (it != players.end()) {
        if (!it->Questions) it->Questions = std::make_shared<std::vector<Question_form>>();
        it->Questions->push_back({ServerSentQuestion, correctAnswer, word, points});
    }
    turn_.answeredCount += 1;
    view().AnswersCounted(turn_.answeredCount, turn_.of);
    e.Send(quiz_op::Client_Receive_AnswerCount, net::Target::Others,
           {turn_.answeredCount, turn_.of});
    // The last awaited answer ends the turn without waiting for the countdown, after the full
    // count has been shown and sent.
    if (turn_.answeredCount >= turn_.of) CloseTurn();
    return true;
}

// Ends the turn on the host and tells each player its own result. The closed flag is set first, so
// a second call does nothing.
void QuizGame::CloseTurn() {
    if (turn_.number == 0 || turn_.closed) return;
    turn_.closed = true;
    Active_timer = false;
    QuizEnv& e = env();
    int32_t own = 0;
    // Stays 0 when this device gave no answer, which RevealArrived reads as no answer.
    for (const auto& [id, points] : turn_.points)
        if (id == e.MyId()) own = points;
    for (const auto& [id, order] : turn_.orders) {
        // The reveal names a position, so it is worked out in each player's own order: with A
        // right, {B, D, A} gives index 2 and sends 3.
        const auto at = std::find(order.begin(), order.end(), correctAnswer);
        int32_t points = 0;
        for (const auto& [answered, p] : turn_.points)
            if (answered == id) points = p;
        e.SendToPlayer(id, quiz_op::Client_Receive_Reveal,
                       {static_cast<int32_t>(at - order.begin()) + 1, points});
    }
    // The host takes the same path as the students, with its own position and points.
    RevealArrived(correctAnswerNumber, own);
}

// Moves the counts from the drawn order to this screen's: drawn {A, B, C} with tally {5, 2, 0} and
// words {C, A, B} gives {0, 5, 2}. A word not among the drawn ones shows 0.
std::vector<int32_t> QuizGame::answerTallyAsShown() const {
    std::vector<int32_t> shown(words.size(), 0);
    for (size_t i = 0; i < words.size(); ++i) {
        const auto at = std::find(turn_.drawn.begin(), turn_.drawn.end(), words[i]);
        if (at != turn_.drawn.end())
            shown[i] = turn_.tally[static_cast<size_t>(at - turn_.drawn.begin())];
    }
    return shown;
}

void QuizGame::OpenQuestionArrived(const std::string& question, const std::string& answer1,
                                   const std::string& answer2, const std::string& answer3,
                                   const std::string& answer4, int32_t time, int32_t number) {
    // The host's question call says which game this is.
    SetRules(EveryoneAnswersRules());
    turn_ = QuestionTurn{.serial = turn_.serial + 1, .number = number, .time = time};
    // The right answer is unknown until the reveal; clearing it keeps the previous question's from
    // being taken for this one's.
    correctAnswer.clear();
    correctAnswerNumber = 0;
    ServerSentQuestion = question;
    currentQuestion = question;
    // Kept in the order sent and never shuffled here: the host reads the answered position against
    // that same order. Only the empty padding is left out.
    words.clear();
    for (const std::string* a : {&answer1, &answer2, &answer3, &answer4})
        if (!a->empty()) words.push_back(*a);
    view().QuestionShown(time);
}

// For display only. The turn does not end here when the two numbers meet; the host's reveal does
// that.
void QuizGame::AnswersCountArrived(int32_t answered, int32_t of) {
    turn_.answeredCount = answered;
    turn_.of = of;
    view().AnswersCounted(answered, of);
}

// Finishes a turn the host scored, on students through the host's call and on the host through
// CloseTurn. A second reveal or a position outside the shown words is refused with nothing
// changed.
bool QuizGame::RevealArrived(int32_t right, int32_t points) {
    if (turn_.revealed || right < 1 || static_cast<size_t>(right) > words.size()) return false;
    // Accepts 0 for no answer, the score of a wrong one, or what RightAnswerPoints can give.
    if (points != 0 && points != WrongAnswerScore &&
        (points < RightAnswerScore || points > 2 * RightAnswerScore))
        return false;
    correctAnswerNumber = right;
    correctAnswer = words[static_cast<size_t>(right - 1)];
    turn_.locked = true;
    turn_.closed = true;
    Active_timer = false;
    if (answeredThisTurn() && points != 0) {
        ScoreOwnResult(points);
    } else {
        // No answer, or one the host did not take in time; a teacher who only hosts gave none.
        answeredTurn_ = 0;
        // With answeredTurn_ cleared, outcome reports a time-out for a player and nothing for a
        // teacher who only hosts.
        turn_.timedOut = !(env().Hosts() && !env().TeacherPlays());
    }
    // Called directly, without a queued step; with resultTurns_ empty, Reveal works on the current
    // turn.
    Reveal();
    return true;
}

// Does at once, with the host's points, what ScoreUp and ScoreDown do later with fixed amounts,
// but does not tell the rules about lost points. The caller has ruled out 0, so whatever is not
// positive is a wrong answer.
void QuizGame::ScoreOwnResult(int32_t points) {
    answeredRight_ = points > 0;
    if (!ClientQuestionsSaved.Questions)
        ClientQuestionsSaved.Questions = std::make_shared<std::vector<Question_form>>();
    ClientQuestionsSaved.Questions->push_back({currentQuestion, correctAnswer, myAnswer, points});
    AddToScore(points);
    if (answeredRight_) {
        currentRightAnswersCount += 1;
        view().RightAnswerCounted(currentRightAnswersCount);
    } else {
        view().PointsLost();
    }
}

// Locks the turn for this device's own answer as AnswerArrived does for one that arrives. It reads
// myAnswer and myAnswerNumber, so Answer must have set them first.
void QuizGame::TakeOwnAnswer() {
    Active_timer = false;
    turn_.locked = true;
    turn_.lockedBy = env().MyId();
    turn_.lockedByName = env().MyName();
    turn_.lockedPosition = myAnswerNumber;
    view().Locked();
    view().AnswerMarked(myAnswer, turn_.lockedByName);
    ScheduleResult();
}

// ---- the timed steps

void QuizGame::RunStep(QuizStep step) {
    switch (step) {
        case QuizStep::Result:
            return Reveal();
        case QuizStep::NextQuestion:
            return env().Draw(false);
        case QuizStep::FirstQuestion:
            return env().Draw(true);
        case QuizStep::EndQuiz:
            return EndQuiz();
        case QuizStep::ScoreUp:
            return ScoreUp();
        case QuizStep::ScoreDown:
            return ScoreDown();
        case QuizStep::LevelFailed:
            return view().LevelFailed();
    }
}

void QuizGame::Reveal() {
    uint64_t turn = turn_.serial;
    if (!resultTurns_.empty()) {
        // With two answers in turn 4 the queue holds 4, 4: the first step schedules what follows,
        // the second finds that done. A 4 that comes up during turn 5 does not match and schedules
        // nothing.
        turn = resultTurns_.front();
        resultTurns_.pop_front();
    }
    // Two answers that cross on the network each bring a result step; only the turn's first
    // one, while that turn is still the current one, schedules what follows.
    if (turn == turn_.serial && !turn_.nextStepScheduled && env().DrivesTheGame()) {
        turn_.nextStepScheduled = true;
        rules_->ScheduleNextStep(*this);
    }
    turn_.revealed = true;
    view().Revealed();
}

TurnOutcome QuizGame::outcome() const {
    // Serial 0 is the time before any question; without the check, an answeredTurn_ of 0, meaning
    // no answer, would match it.
    if (answeredTurn_ == turn_.serial && turn_.serial != 0)
        return answeredRight_ ? TurnOutcome::Right : TurnOutcome::Wrong;
    return turn_.timedOut ? TurnOutcome::TimedOut : TurnOutcome::None;
}

void QuizGame::AddToScore(int32_t value) {
    // The score never drops below zero: 3 points and a change of -5 leave 0.
    currentScore = currentScore + value <= 0 ? 0 : currentScore + value;
    view().ScoreShown(currentScore);
}

void QuizGame::ScoreUp() {
    AddToScore(RightAnswerScore);
    currentRightAnswersCount += 1;
    view().RightAnswerCounted(currentRightAnswersCount);
}

void QuizGame::ScoreDown() {
    AddToScore(WrongAnswerScore);
    view().PointsLost();
    // Told last, so the rules see the score already lowered.
    rules_->LostPoints(*this);
}

void QuizGame::EndQuiz() {
    rules_->EndQuiz(*this);
}

void QuizGame::EndArrived(std::vector<Players_Tabel> table) {
    // From here until Restart, CatchUp answers with the results instead of a question.
    ended_ = true;
    shownTable_ = std::move(table);
    // Passes the stored table, since the parameter has been moved from.
    view().Ended(shownTable_);
}

// Empties the list in place and keeps it, so anything sharing the pointer sees it emptied too.
void QuizGame::ClearOwnAnswers() {
    if (ClientQuestionsSaved.Questions) ClientQuestionsSaved.Questions->clear();
}

void QuizGame::Restart() {
    // Nothing of the old game may act in the new one: its countdown would time the new game's
    // first turn out, and its pending steps would draw a second question or end the new game.
    Active_timer = false;
    for (QuizStep step : {QuizStep::Result, QuizStep::NextQuestion, QuizStep::FirstQuestion,
                          QuizStep::EndQuiz, QuizStep::ScoreUp, QuizStep::ScoreDown})
        env().Cancel(step);
    // Must go together with the cancelled result steps: a serial left here would be taken by the
    // new game's first result step, which would then match no current turn and schedule nothing.
    resultTurns_.clear();
    // The serial goes on rising across games, since answeredTurn_ still holds an old one that a
    // restarted count could meet again. The number falls back to 0, which means no question yet.
    turn_ = QuestionTurn{.serial = turn_.serial + 1};
    currentCount = 0;
    currentScore = 0;
    ClearOwnAnswers();
    PlayersTabel.clear();
    shownTable_.clear();
    ended_ = false;
    for (Player_data& p : env().Players())
        if (p.Questions) p.Questions->clear();
    correctAnswerNumber = 0;
    currentRightAnswersCount = 0;
    view().Restarted();
    rules_->Restarted(*this);
}

// Brings one player up to the present state: the results after the end, nothing before the first
// question, otherwise the current question and whatever has already happened to it.
void QuizGame::CatchUp(int32_t playerId) {
    QuizEnv& e = env();
    if (ended_) {
        e.SendToPlayer(playerId, quiz_op::Server_Client_Receive_EndQuiz, {PlayersTabel});
        return;
    }
    if (turn_.number == 0 || words.empty()) return;  // no question yet: it comes with the next
    if (!rules_->ScoresOwnAnswer()) {
        // Its own order again (a newcomer gets one, not counted among those awaited), and its
        // reveal when the turn is over.
        auto it = std::find_if(turn_.orders.begin(), turn_.orders.end(),
                               [&](const auto& o) { return o.first == playerId; });
        if (it == turn_.orders.end()) {
            std::vector<std::string> order = turn_.drawn;
            Shuffle(order);
            turn_.orders.emplace_back(playerId, std::move(order));
            // Adding an entry may move the whole vector, so the old iterator cannot be used and
            // the new entry is looked up again.
            it = std::prev(turn_.orders.end());
        }
        std::vector<std::string> sent = it->second;
        sent.resize(4);
        // The remaining time, not the question's full time; 0 when the countdown is stopped.
        const int32_t left = Active_timer ? counter : 0;
        e.SendToPlayer(
            playerId, quiz_op::Client_Receive_OpenQuestion,
            {ServerSentQuestion, sent[0], sent[1], sent[2], sent[3], left, turn_.number});
        e.SendToPlayer(playerId, quiz_op::Client_Receive_AnswerCount,
                       {turn_.answeredCount, turn_.of});
        if (turn_.closed) {
            // The position is in this player's own order, the one just sent. The points stay 0 if
            // it gave no answer.
            const auto at = std::find(it->second.begin(), it->second.end(), correctAnswer);
            int32_t points = 0;
            for (const auto& [id, p] : turn_.points)
                if (id == playerId) points = p;
            e.SendToPlayer(playerId, quiz_op::Client_Receive_Reveal,
                           {static_cast<int32_t>(at - it->second.begin()) + 1, points});
        }
        return;
    }
    // The answers in any order: every device shuffles them itself. The right one goes first.
    std::vector<std::string> answers{correctAnswer};
    // Words {B, A, C} with A right become A, B, C and an empty fourth. The receiver takes the
    // first as right, so its place matters.
    for (const std::string& w : words)
        if (w != correctAnswer && answers.size() < 4) answers.push_back(w);
    answers.resize(4);
    const int32_t left = Active_timer ? counter : 0;
    e.SendToPlayer(
        playerId, quiz_op::Client_Receive_Question,
        {ServerSentQuestion, answers[0], answers[1], answers[2], answers[3], left, turn_.number});
    // Covers both a time-out and a turn that someone has taken: the player's device locks and
    // reveals by itself. It must follow the question, which would otherwise replace the locked
    // turn.
    if (turn_.locked) e.SendToPlayer(playerId, quiz_op::Client_Receive_TimeFinished, {});
}

// ---- remote calls by name

namespace {

// Checks the number of arguments and the exact type of each, with no conversions. The fold runs
// left to right and stops at the first mismatch, so i keeps step with the types; for no types it
// is true.
template <typename... A>
bool Fits(const Args& args) {
    if (args.size() != sizeof...(A)) return false;
    [[maybe_unused]] size_t i = 0;
    return ((args[i++].type() == typeid(A)) && ...);
}

// Call only after Fits has accepted the arguments, as any_cast throws on another type.
template <typename T>
const T& At(const Args& args, size_t i) {
    return std::any_cast<const T&>(args[i]);
}

}  // namespace

// Returns true only for a known call whose arguments fit and which its method did not refuse.
bool QuizGame::Receive(std::string_view op, const Args& args, int32_t sender, bool fromHost) {
    using S = std::string;
    // The two answer calls stand before the host check because students send them.
    if (op == quiz_op::Receive_Scores) {
        if (!Fits<int32_t, int32_t, S, S>(args)) return false;
        return AnswerArrived(sender, At<int32_t>(args, 0), At<int32_t>(args, 1), At<S>(args, 2),
                             At<S>(args, 3));
    }
    // The answer is the sender's: the call names no player.
    if (op == quiz_op::Server_Receive_Answer) {
        if (!Fits<int32_t>(args)) return false;
        return OpenAnswerArrived(sender == 0 ? env().MyId() : sender, At<int32_t>(args, 0));
    }
    // Everything below steers the game, so it is taken from the host alone.
    if (!fromHost) return false;
    if (op == quiz_op::Client_Receive_Question) {
        if (!Fits<S, S, S, S, S, int32_t, int32_t>(args)) return false;
        QuestionArrived(At<S>(args, 0), At<S>(args, 1), At<S>(args, 2), At<S>(args, 3),
                        At<S>(args, 4), At<int32_t>(args, 5), At<int32_t>(args, 6));
    } else if (op == quiz_op::Client_Receive_Counter) {
        if (!Fits<int32_t>(args)) return false;
        CounterArrived(At<int32_t>(args, 0));
    } else if (op == quiz_op::Client_Receive_TimeFinished) {
        if (!Fits<>(args)) return false;
        TimeFinished();
    } else if (op == quiz_op::Server_Client_Receive_EndQuiz) {
        if (!Fits<std::vector<Players_Tabel>>(args)) return false;
        EndArrived(At<std::vector<Players_Tabel>>(args, 0));
    } else if (op == quiz_op::Client_Receive_OpenQuestion) {
        if (!Fits<S, S, S, S, S, int32_t, int32_t>(args)) return false;
        OpenQuestionArrived(At<S>(args, 0), At<S>(args, 1), At<S>(args, 2), At<S>(args, 3),
                            At<S>(args, 4), At<int32_t>(args, 5), At<int32_t>(args, 6));
    } else if (op == quiz_op::Client_Receive_AnswerCount) {
        if (!Fits<int32_t, int32_t>(args)) return false;
        AnswersCountArrived(At<int32_t>(args, 0), At<int32_t>(args, 1));
    } else if (op == quiz_op::Client_Receive_Reveal) {
        if (!Fits<int32_t, int32_t>(args)) return false;
        return RevealArrived(At<int32_t>(args, 0), At<int32_t>(args, 1));
    } else if (op == quiz_op::RestartNetworkGame) {
        if (!Fits<>(args)) return false;
        Restart();
    } else {
        return false;
    }
    return true;
}

}  // namespace qm
