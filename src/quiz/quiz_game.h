// The quiz as a model: one device's view of a game, with no interface objects. It holds the
// question turn (the question, its answers in this device's order, the countdown, the lock, who
// answered, the reveal), this player's score and own answers, every player's recorded answers
// and the results table. It takes the calls of the game (a question, a tick, an answer from a
// player, the time-out, the reveal, the end, a restart) and tells its QuizView what changed.
// Where a level and a class game differ it asks its rules (game_rules.h).
//
// The game scene's Network_GameManager is one front on this model; a student without a scene
// (a bot, a browser's seat on the host) owns one directly. A student seat:
//   1. implements QuizEnv (below) and, for the events it wants, QuizView;
//   2. makes `QuizGame game(ClassGameRules())`, then `game.Bind(env, view)`;
//   3. hands every remote call addressed to "Network_GameManager" to
//      `game.Receive(op, args, sender, fromHost)`, with the sending player's id (0 for a call
//      this game made itself) and whether the host sent it; it decodes the arguments, refuses
//      the host-only calls from anyone else and an answer sent for another player;
//   4. runs `game.RunStep(step)` when a step that the game scheduled through QuizEnv is due;
//   5. answers with `game.Answer(position)`, position 1 to `game.words.size()`, while
//      `!game.locked()`.
// What it reads: `words` (the answers in the seat's order), `questionNumber()`, `counter` (the
// host's countdown), `locked()`, `lockedBy()`, `correctAnswerNumber` once `revealed()`,
// `currentScore`, `currentRightAnswersCount`, `ClientQuestionsSaved` (its own answers),
// `shownTable()` (the results at the end). The fields keep the names the game scene's
// controller has always had.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/records.h"
#include "engine/object.h"
#include "engine/services.h"
#include "net/network.h"

namespace qm {

class GameRules;

// The timed steps of a game: a step scheduled for the same moment as another runs after it.
enum class QuizStep {
    Result,         // the reveal, 2 s after a lock
    NextQuestion,   // the driver draws the next question
    FirstQuestion,  // the driver draws the first question
    EndQuiz,        // the driver ends the game
    ScoreUp,        // this player's right answer counts
    ScoreDown,      // this player's wrong answer (or a level's time-out) counts
    LevelFailed,    // a level's window after its fatal life
};

// The name a step has in the game scene's method table (quiz_operations.h).
const char* StepName(QuizStep step);

// What a game needs from the device it runs on. A caller without a scene provides:
// - Schedule/Cancel: a timer queue on its own clock, that calls QuizGame::RunStep(step) when a
//   step falls due (steps due together run in the order scheduled);
// - RandomRange: any uniform integer source (the answers' order on this device);
// - Send/SendToPlayer: the remote calls of its network endpoint, under the controller's identity
//   "Network_GameManager"; a call to Target::All must also run on this game at once, as the
//   network layer does for a device;
// - Players: the lobby's players' data (a student keeps it from the lobby's calls);
// - MyId/MyName: this player's id in the game and its name.
// The bank's hooks and the lives matter only on the device that drives the game.
class QuizEnv {
  public:
    virtual ~QuizEnv() = default;
    virtual void Schedule(QuizStep step, double seconds) = 0;
    virtual void Cancel(QuizStep step) = 0;
    // min <= r < max.
    virtual int32_t RandomRange(int32_t min, int32_t max) = 0;
    virtual void Send(const char* op, net::Target target, Args args) = 0;
    virtual void SendToPlayer(int32_t playerId, const char* op, Args args) = 0;
    virtual std::vector<Player_data>& Players() = 0;
    virtual int32_t MyId() const = 0;
    virtual std::string MyName() const = 0;
    // The name the players list has for a player ("" for one it does not hold); a seat that
    // records nobody's answers keeps the names elsewhere.
    virtual std::string PlayerName(int32_t id);
    // The device that draws the questions and runs the countdown: the host, or a level's player.
    virtual bool DrivesTheGame() const = 0;
    // The device that runs the game server (a late answer is a warning only there).
    virtual bool Hosts() const = 0;
    virtual Log& log() = 0;
    // The game's number of questions; a driver whose bank runs out shortens it.
    virtual int32_t MaxQuestions() const = 0;
    virtual void SetMaxQuestions(int32_t count) = 0;
    virtual int32_t MaxLives() const { return 0; }
    // The driver's question bank: draw (it answers with StartQuestion), whether a draw is left,
    // and the moment the last question was asked (the working bank is saved then).
    virtual void Draw(bool first) { (void)first; }
    virtual bool CanDraw() const { return true; }
    virtual void LastQuestionAsked() {}
    // The host's choices for a class game: whether the teacher is a player (a row in the
    // results), and whether a right answer scores more the sooner it came (everyone answers).
    virtual bool TeacherPlays() const { return true; }
    virtual bool FasterScoresMore() const { return false; }
};

// What changed, for the screens. Every hook is called after the game's state has changed.
class QuizView {
  public:
    virtual ~QuizView() = default;
    // A question is shown: words, questionNumber() and the time (0: untimed) are set.
    virtual void QuestionShown(int32_t time) { (void)time; }
    // A countdown tick (the driver's own, before what the tick causes) and the counter's value
    // (the driver's after its tick, or the host's as a student received it).
    virtual void Ticked() {}
    virtual void CounterShown(int32_t seconds) { (void)seconds; }
    // No answer may be given any more in this turn.
    virtual void Locked() {}
    // A player's answer was taken, before it is marked.
    virtual void AnswerTaken() {}
    // The chosen answer `word` is marked with its player's name.
    virtual void AnswerMarked(const std::string& word, const std::string& playerName) {
        (void)word, (void)playerName;
    }
    // Everyone answers: how many of the players have answered this turn.
    virtual void AnswersCounted(int32_t answered, int32_t of) { (void)answered, (void)of; }
    // The right answer is shown (correctAnswerNumber).
    virtual void Revealed() {}
    // This player's score, its right answers, a lost point, the lives left.
    virtual void ScoreShown(int32_t score) { (void)score; }
    virtual void RightAnswerCounted(int32_t count) { (void)count; }
    virtual void PointsLost() {}
    virtual void LivesShown(int32_t left) { (void)left; }
    // The end of a class game with its results table; a level passed or failed.
    virtual void Ended(const std::vector<Players_Tabel>& table) { (void)table; }
    virtual void LevelEnded() {}
    virtual void LevelFailed() {}
    // A restart cleared the game.
    virtual void Restarted() {}
};

// This player's outcome of the turn, as the reveal tells it.
enum class TurnOutcome { None, Right, Wrong, TimedOut };

// The results table of a class game: a row per player in the players' data, highest final score
// first, among equal scores the later player first.
std::vector<Players_Tabel> BuildResultsTable(const std::vector<Player_data>& players,
                                             int32_t questions);

// The players with a row in the results: all of them, less the host when the teacher does not
// play.
std::vector<Player_data> PlayingPlayers(QuizEnv& env);

// What a right answer is worth with `left` of `time` seconds still to go: twice the points at
// once, falling to the plain points as the time runs out, when faster answers score more.
int32_t RightAnswerPoints(bool faster, int32_t left, int32_t time);

class QuizGame {
  public:
    explicit QuizGame(const GameRules& rules) : rules_(&rules) {}
    // A copy takes the state, never the environment or the view of the one copied.
    QuizGame(const QuizGame&) = default;
    QuizGame& operator=(const QuizGame&) = default;

    void Bind(QuizEnv& env, QuizView* view = nullptr) {
        env_.p = &env;
        view_.p = view;
    }
    void SetRules(const GameRules& rules) { rules_ = &rules; }
    const GameRules& rules() const { return *rules_; }
    QuizEnv& env() const { return *env_.p; }
    // The bound view, or one that ignores every event.
    QuizView& view() const;

    // --- calls
    // The driver starts a turn with a drawn question.
    void StartQuestion(const std::string& question, const std::string& answer1,
                       const std::string& answer2, const std::string& answer3,
                       const std::string& answer4, int32_t time);
    // A student gets the host's question, its number in the game and its time.
    void QuestionArrived(const std::string& question, const std::string& answer1,
                         const std::string& answer2, const std::string& answer3,
                         const std::string& answer4, int32_t time, int32_t number);
    // The driver's countdown: one tick.
    void Tick();
    // A student gets the host's seconds left.
    void CounterArrived(int32_t value);
    // The driver's countdown ran out.
    void TimeRanOut();
    // The host's time-out, on a student (and on the host itself).
    void TimeFinished();
    // This player chooses the answer at `position` (1 to words.size()); false when there is none.
    bool Answer(int32_t position);
    // A player's answer, from the network or from this device (`sender` 0 for a local run): the
    // lock, the mark and the record. False when it was refused. The mark shows the name the
    // players list has for playerID, never the playerName a peer sent.
    bool AnswerArrived(int32_t sender, int32_t playerID, int32_t result, const std::string& word,
                       const std::string& playerName);
    // The timed steps.
    void RunStep(QuizStep step);
    void Reveal();
    void ScoreUp();
    void ScoreDown();
    void EndQuiz();
    // The host's results table, on every device.
    void EndArrived(std::vector<Players_Tabel> table);
    void Restart();
    // Adds points to this player's score, which never falls below 0.
    void AddToScore(int32_t value);
    void StopCountdown() { Active_timer = false; }
    // A level's own answer: locked, marked and revealed here, with nobody else to tell.
    void TakeOwnAnswer();
    void ClearOwnAnswers();
    // The host: what a player who came back needs to take up the current turn or the end.
    void CatchUp(int32_t playerId);
    // A remote call by name; false when it is none of the game's or its arguments do not fit,
    // or when a host-only call did not come from the host.
    bool Receive(std::string_view op, const Args& args, int32_t sender, bool fromHost);
    // A received answer is taken only from the player it names (sender 0: a local run).
    static bool AnswerIsFromItsPlayer(Log& log, int32_t sender, int32_t playerID);

    // --- everyone answers (EveryoneAnswersRules)
    // The host: each student gets the answers in an order of its own, none marked right.
    void ShareOwnOrders(const Args& question);
    // The host takes a player's answer at a position of the order that player was sent: once,
    // while the turn is open. False when refused.
    bool OpenAnswerArrived(int32_t playerId, int32_t position);
    // The host ends the turn (all answered, or the time ran out): each student hears the right
    // answer's position in its own order and what its answer scored, then the reveal here.
    void CloseTurn();
    // A student: its own order of the answers, the count, and its reveal.
    void OpenQuestionArrived(const std::string& question, const std::string& answer1,
                             const std::string& answer2, const std::string& answer3,
                             const std::string& answer4, int32_t time, int32_t number);
    void AnswersCountArrived(int32_t answered, int32_t of);
    bool RevealArrived(int32_t right, int32_t points);
    // This turn's counts: how many answered, of how many players.
    int32_t answeredCount() const { return turn_.answeredCount; }
    int32_t answerersCount() const { return turn_.of; }
    // The host's tally of this turn's answers by place in the question as drawn (the right
    // answer first), and the drawn answers themselves.
    const std::vector<int32_t>& answerTally() const { return turn_.tally; }
    const std::vector<std::string>& drawnAnswers() const { return turn_.drawn; }
    // The same tally by place among this device's words, as its tiles show them (the host's
    // screen); zeros where nothing was tallied here.
    std::vector<int32_t> answerTallyAsShown() const;
    // Whether this device's player answered in this turn (its answer may still be unscored).
    bool answeredThisTurn() const { return answeredTurn_ == turn_.serial && turn_.serial != 0; }

    // --- state
    uint64_t questionTurn() const { return turn_.serial; }
    int32_t questionNumber() const { return turn_.number; }
    bool locked() const { return turn_.locked; }
    bool timedOut() const { return turn_.timedOut; }
    bool revealed() const { return turn_.revealed; }
    bool ended() const { return ended_; }
    // The player whose answer locked the turn (0: none, or the time ran out) and its name.
    int32_t lockedBy() const { return turn_.lockedBy; }
    const std::string& lockedByName() const { return turn_.lockedByName; }
    // The position of the answer that locked the turn among this device's words (0: none).
    int32_t lockedPosition() const { return turn_.lockedPosition; }
    TurnOutcome outcome() const;
    const std::vector<Players_Tabel>& shownTable() const { return shownTable_; }

    int32_t currentCount = 0;        // questions started here (the driver's)
    int32_t currentLoseTimes = 0;    // a level's lives lost
    std::vector<std::string> words;  // the answers in this device's order
    std::string correctAnswer, ServerSentQuestion;
    int32_t currentRightAnswersCount = 0;
    int32_t currentScore = 0;
    bool Active_timer = false;  // the driver's countdown runs
    int32_t counter = 0;        // seconds left
    Player_data ClientQuestionsSaved{0, "", std::make_shared<std::vector<Question_form>>()};
    int32_t correctAnswerNumber = 0, myAnswerNumber = 0;
    std::string myAnswer, currentQuestion;
    std::vector<Players_Tabel> PlayersTabel;  // the driver's results table

    // Every position swaps with one drawn from the whole array (not Fisher-Yates).
    void Shuffle(std::vector<std::string>& obj);
    // The reveal 2 seconds from now, remembered with the question turn it belongs to.
    void ScheduleResult();

  private:
    template <typename T>
    struct Link {  // not copied with the state
        T* p = nullptr;
        Link() = default;
        Link(const Link&) {}
        Link& operator=(const Link&) { return *this; }
    };
    // One question turn as this device saw it. A new question, or a restart, replaces it whole.
    struct QuestionTurn {
        uint64_t serial = 0;  // counts the turns shown here, restarts included
        int32_t number = 0;   // the question's number in the game
        // The next question or the end: a turn gets one, however many answers it had.
        bool nextStepScheduled = false;
        // The players whose answer this turn was taken: one each, later ones are ignored.
        std::vector<int32_t> answered;
        bool locked = false;    // an answer came or the time ran out
        bool timedOut = false;  // the host's countdown ended it: a student counts no time itself
        bool revealed = false;
        bool lateAnswerLogged = false;  // a student logs one answer to an earlier question
        int32_t lockedBy = 0, lockedPosition = 0;
        std::string lockedByName;
        // Everyone answers, on the host: each student's order of the answers, the points of
        // each answer taken (by player), the answers as drawn and their tally; on every device
        // the count of answers.
        int32_t time = 0;
        bool closed = false;
        std::vector<std::pair<int32_t, std::vector<std::string>>> orders;
        std::vector<std::pair<int32_t, int32_t>> points;
        std::vector<std::string> drawn;
        std::vector<int32_t> tally;
        int32_t answeredCount = 0, of = 0;
    };
    void ScoreOwnResult(int32_t points);
    void Show(const std::string& question, const std::string& answer1, const std::string& answer2,
              const std::string& answer3, const std::string& answer4, int32_t time);

    const GameRules* rules_;
    Link<QuizEnv> env_;
    Link<QuizView> view_;
    QuestionTurn turn_;
    // The turns of the result steps due, oldest first: answers that cross on the network each
    // bring one, and a step may come due after its turn has ended.
    std::deque<uint64_t> resultTurns_;
    uint64_t answeredTurn_ = 0;  // the turn this device's player last answered in
    bool answeredRight_ = false;
    bool ended_ = false;
    std::vector<Players_Tabel> shownTable_;
};

}  // namespace qm
