// The result lists of a networked quiz: the results table (one row per player with the player's
// counts and final score) and the answers list (one row per answer of one player, wrong answers
// highlighted). Their users set the data field, call Prepare() and then Add_Buttons(). Rows have
// no click action. Nothing here knows the network or where the data came from.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/records.h"
#include "engine/engine.h"
#include "engine/list_panel.h"

namespace qm {

// Template: five text children (name, questions/answers, right, wrong, final score) and an
// image; a sixth text child, where the template has one, shows the player's place.
class ButtonsList_players_scores : public Component, public ListPanel {
    QM_COMPONENT(ButtonsList_players_scores, Component)
  public:
    static void BindMethods(MethodTable& t);
    ButtonsList_players_scores() : ListPanel(5) {}

    static constexpr size_t kRankText = 5;
    std::vector<Players_Tabel> Data;  // highest FinalScore first, as the quiz's end orders it
    // Row colours of the first three places (gold, silver, bronze); other rows keep the template's.
    std::array<Color, 3> TopThree{Color::Rgb(255, 232, 150), Color::Rgb(221, 227, 238),
                                  Color::Rgb(242, 211, 180)};

    // The podium's steps, 1st to 3rd: the table's first three rows as it ranks them, each with
    // the row's name, score and place (a shared place as the table shows it) in the place's
    // colour. A step nobody holds is hidden. Any part may be missing.
    struct PodiumStep {
        Ref<GameObject> step;
        Ref<Image> block;
        Ref<Text> name, score, place;
    };
    std::array<PodiumStep, 3> Podium{};

    void Prepare() { MeasureStarter(); }
    // The panel takes the height of every row of Data; rows are made as they scroll into view
    // (every device of a large class shows the table, and a window shows a dozen of its rows).
    void Add_Buttons();
    void ClearButtons();
    // Rows made so far, from the top.
    size_t BuiltRows() const { return built_ + (lastRow_.get() ? 1 : 0); }

  protected:
    void Start() override { Prepare(); }  // no rows until the quiz hands in its table
    void Update() override { BuildInView(); }
    // Only a scroll or a resize shows more rows, and each of them wakes the device.
    int64_t NextUpdateMicros() const override { return INT64_MAX; }

  private:
    void BuildInView();
    void FillPodium();
    GameObject& BuildRow(size_t k);
    std::vector<size_t> place_;  // each row's place, as Add_Buttons found them
    size_t built_ = 0, total_ = 0;
    // The last row, made at once while rows above it are missing: the scrollbar's thumb is
    // sized by the lowest row.
    Ref<GameObject> lastRow_;
};

// Template: three text children (question, right answer, this player's answer) and an image.
class ButtonsList_student_score : public Component, public ListPanel {
    QM_COMPONENT(ButtonsList_student_score, Component)
  public:
    static void BindMethods(MethodTable& t);
    ButtonsList_student_score() : ListPanel(25) {}

    Color WrongAnswered{0.87f, 0.28f, 0.28f, 1};  // row colour of an answer that earned nothing
    Player_data StudentData;                      // whose Questions are shown

    void Prepare() { MeasureStarter(); }
    void Add_Buttons();
    void ClearButtons() { RemoveRows(); }

  protected:
    void Start() override {
        Prepare();
        Add_Buttons();
    }
};

}  // namespace qm
