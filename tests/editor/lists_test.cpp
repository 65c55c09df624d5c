/*
 * Checks the editor's and lobby's scrolling lists: where rows land, how tall the content panel
 * grows, what the rows show and what a click does. Most tests build a Scene, attach one list
 * component to its host object, fill the list's data and call Device::Frame, which runs the first
 * showing and carries out removals that were only marked. A build clones the inactive template row
 * into the panel, so the tests read results back from the panel's live children, its sizeDelta and
 * the scrollbar. Rows hang below the panel's top, so with row height H and gap G row k sits at y =
 * -H - k * (H + G).
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/lan_statics.h"
#include "editor/buttons_list.h"
#include "editor/file_manager.h"
#include "editor/result_lists.h"
#include "editor/students_list.h"
#include "engine/list_panel.h"
#include "lan/players_list_panel.h"
#include "lan/players_table.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side apart, and the counter keeps the scenes
// of one process apart, so no two scenes alive at once share files.
fs::path FreshDir() {
    static int counter = 0;
    auto p = fs::temp_directory_path() /
             ("qm-lists-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so whatever an earlier run left under this name is
    // cleared before the folder is made.
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

// The device gets a subfolder, not the scene's folder itself; the file browser test builds its
// tree there and expects it as the browser's root.
DeviceOptions Options(const fs::path& dir) {
    DeviceOptions o;
    o.dataDir = (dir / "data").string();
    return o;
}

// A scroll view's content panel holding an inactive row template (a button with an image and
// five text children), and a scrollbar that starts away from the top.
struct Scene {
    // Sets up the objects but shows no list. The template's odd values are deliberate: each
    // differs from what a build should write, so a row that merely kept the template's value, or
    // took it where it should not, fails its check.
    explicit Scene(float rowHeight = 60, float starterHeight = 300, float starterWidth = 320)
        : dir(FreshDir()), d(Options(dir)) {
        GameObject& canvas = d.CreateObject("Canvas");
        canvas.AddComponent<RectTransform>();
        view = &canvas.CreateChild("View");
        // Differs from the template's rotation below, so a test can tell whether a row took the
        // rotation of the panel's parent, as the question list does, or kept the template's, as
        // the file browser does.
        view->rotation = {0, 0, 0.5f, 0.5f};
        view->AddComponent<RectTransform>();
        GameObject& p = view->CreateChild("Panel");
        panel = &p.AddComponent<RectTransform>();
        panel->sizeDelta = {starterWidth, starterHeight};
        GameObject& r = p.CreateChild("Row");
        // The template has to stay inactive: Rows() counts active children only, so an active
        // template would show up as an extra row.
        r.SetActive(false);
        r.rotation = {0.5f, 0, 0, 0.5f};
        // Away from the origin, so that a row found at zero proves the build reset its position.
        r.position = {3, 4, 5};
        row = &r.AddComponent<RectTransform>();
        row->sizeDelta = {0, rowHeight};
        row->localScale = {1, 1, 1};
        r.AddComponent<Button>();
        r.AddComponent<Image>().color = templateColor;
        // Five texts cover the widest row used by default: name, asked/answered, right, wrong and
        // score. Tests that need the place as well add a sixth to the template before building,
        // since rows are copies of it.
        for (int i = 0; i < 5; ++i) {
            GameObject& t = r.CreateChild("T" + std::to_string(i));
            t.AddComponent<RectTransform>();
            t.AddComponent<Text>();
        }
        bar = &canvas.CreateChild("Bar").AddComponent<Scrollbar>();
        // Anything but 1 would do; a value of 1 after a build then shows that the list moved the
        // bar to the top.
        bar->SetValue(0.3f);
        host = &canvas.CreateChild("List");
    }
    // Runs also when an ASSERT leaves a test early, so a failing test does not leave its folder
    // behind.
    ~Scene() { fs::remove_all(dir); }

    template <typename L>
    L& Add() {
        // The list is wired up before the first Frame, because the first showing measures the
        // panel and, for many of the lists, builds rows from the template at once.
        L& l = host->AddComponent<L>();
        l.CloneButton = row;
        l.DataPanel = panel;
        l.ScrollBarData = bar;
        return l;
    }
    // The browser names its template, panel and scrollbar fields differently from the other lists,
    // so Add cannot wire it.
    FileManager& AddBrowser() {
        FileManager& f = host->AddComponent<FileManager>();
        f.Content = row;
        f.DataPanel = panel;
        f.VScrollbar = bar;
        return f;
    }
    // The live rows: active children of the panel not waiting for removal.
    std::vector<GameObject*> Rows() const {
        // A removed row stays among the children until the next Frame and only carries a pending
        // mark. Skipping marked rows lets a test count the new ones straight after a rebuild;
        // ChildCount, by contrast, still includes the old ones until then.
        std::vector<GameObject*> out;
        for (auto& c : panel->gameObject().children())
            if (c->activeSelf() && !c->destroyPending()) out.push_back(c.get());
        return out;
    }
    // Larger row numbers give more negative values, as rows stack downwards.
    static float Y(const GameObject* r) {
        return r->GetComponent<RectTransform>()->anchoredPosition.y;
    }
    // The result of RowText is dereferenced unchecked, so i must be below the number of texts in
    // the row.
    static std::string TextOf(const GameObject* r, size_t i) { return RowText(*r, i)->text; }
    static std::vector<std::string> Texts(const GameObject* r, size_t n) {
        std::vector<std::string> out;
        for (size_t i = 0; i < n; ++i) out.push_back(TextOf(r, i));
        return out;
    }
    static bool Click(GameObject* r) { return r->GetComponent<Button>()->Click(); }

    Color templateColor{0.2f, 0.4f, 0.6f, 1};
    // Declared ahead of the device because members are initialised in declaration order and the
    // device's options are computed from this path.
    fs::path dir;
    Device d;
    GameObject* view;
    GameObject* host;
    RectTransform* panel;
    RectTransform* row;
    Scrollbar* bar;
};

// Question i has the time 10 + i, so the times differ between rows and a click that sends the
// wrong row's time is noticed: Questions(3)[1].time is 11.
std::vector<Btn_Data> Questions(int n) {
    std::vector<Btn_Data> out;
    for (int i = 0; i < n; ++i)
        out.push_back({"Q" + std::to_string(i), "A" + std::to_string(i), "B", "C", "D", 10 + i});
    return out;
}

// Makes one answer per score, numbered in order: for {10, -10} the second is "q1", "right1",
// "mine1" with -10. The list is held by a shared pointer, so copies of a player made from it refer
// to the same answers.
QuestionFormList Answers(const std::vector<int32_t>& scores) {
    auto list = std::make_shared<std::vector<Question_form>>();
    for (size_t i = 0; i < scores.size(); ++i)
        list->push_back({"q" + std::to_string(i), "right" + std::to_string(i),
                         "mine" + std::to_string(i), scores[i]});
    return list;
}

// Ids start at 1 while list positions start at 0, which keeps the two from being confused. Each
// player has one answer, scored 10.
std::vector<Player_data> Players(int n) {
    std::vector<Player_data> out;
    for (int i = 0; i < n; ++i) out.push_back({i + 1, "P" + std::to_string(i + 1), Answers({10})});
    return out;
}

// ---- the common layout

TEST(ListPanel, WorkedExampleStacksSevenRowsDownwardsAndGrowsThePanel) {
    // With H 60 and gap 5 the pitch is 65: row 6 sits at -60 - 6 * 65 = -450, and the panel needs
    // 7 * 65 = 455, more than its starter height of 300.
    Scene s(60, 300);
    ButtonsList& list = s.Add<ButtonsList>();
    list.Buttons_Data = Questions(7);
    s.d.Frame();  // first shown: measure, then build

    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 7u);
    const float ys[] = {-60, -125, -190, -255, -320, -385, -450};
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        auto* rect = rows[k]->GetComponent<RectTransform>();
        EXPECT_EQ(rect->anchoredPosition, (Vec2{0, ys[k]}));
        EXPECT_EQ(rect->sizeDelta, (Vec2{0, 60}));
        EXPECT_EQ(rows[k]->name, std::to_string(k));
        EXPECT_EQ(rows[k]->rotation, s.view->rotation) << "the panel's parent's rotation";
        EXPECT_EQ(rows[k]->position, (Vec3{}));
        EXPECT_EQ(Scene::TextOf(rows[k], 0), "Q" + std::to_string(k));
    }
    EXPECT_EQ(s.panel->sizeDelta, (Vec2{320, 455}));
    EXPECT_EQ(s.bar->value(), 1);
    EXPECT_EQ(list.ContentHeight, 60);
    EXPECT_EQ(list.Start_PosY, -60);
}

// Three rows need only 195, so the panel is still 300 high before the list is emptied; what
// changes here is the rows and the scrollbar.
TEST(ListPanel, AnEmptyListRemovesEveryRowAndShowsTheTopAtTheStarterHeight) {
    Scene s(60, 300);
    ButtonsList& list = s.Add<ButtonsList>();
    list.Buttons_Data = Questions(3);
    s.d.Frame();
    ASSERT_EQ(s.Rows().size(), 3u);
    list.Buttons_Data.clear();
    s.bar->SetValue(0.2f);
    list.Add_Buttons();
    // The old rows are only marked by Add_Buttons; this step takes them out, and the child count
    // below relies on it.
    s.d.Frame();
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_EQ(s.panel->sizeDelta.y, 300);
    EXPECT_EQ(s.bar->value(), 1);
    EXPECT_EQ(s.panel->gameObject().ChildCount(), 1u) << "the template stays";
}

// The second call has to mark the first call's five rows as well as leave the original four
// marked. Before the Frame the panel holds old and new rows together, and only the unmarked ones
// are live.
TEST(ListPanel, BuildingTwiceInOneStepLeavesExactlyTheNewRows) {
    Scene s(60, 300);
    ButtonsList& list = s.Add<ButtonsList>();
    list.Buttons_Data = Questions(4);
    s.d.Frame();
    list.Buttons_Data = Questions(5);
    list.Add_Buttons();
    list.Add_Buttons();
    auto fresh = s.Rows();  // rows of the second build, created after the first build's removal
    ASSERT_EQ(fresh.size(), 5u);
    s.d.Frame();
    auto rows = s.Rows();
    // Compares pointers, not contents: the step must remove the marked rows without building the
    // live ones again.
    EXPECT_EQ(rows, fresh);
    // Five rows and the template, which keeps its place as the first child.
    EXPECT_EQ(s.panel->gameObject().ChildCount(), 6u);
    EXPECT_FALSE(s.row->gameObject().activeSelf());
    EXPECT_EQ(s.panel->gameObject().Child(0), &s.row->gameObject());
    for (size_t k = 0; k < rows.size(); ++k) EXPECT_EQ(Scene::Y(rows[k]), -60 - 65.f * k);
}

// Ten rows at pitch 80 grow the panel to 800. Prepare then measures the panel as it stands, so 800
// becomes the new starter height and two rows, needing just 160, cannot bring it down. Without
// Prepare the starter would still be 300.
TEST(ListPanel, APanelThatGrewKeepsItsHeightAfterPrepareWithFewerItems) {
    Scene s(75, 300);
    ButtonsList& list = s.Add<ButtonsList>();
    list.Buttons_Data = Questions(10);
    s.d.Frame();
    ASSERT_EQ(s.panel->sizeDelta.y, 800);
    list.Buttons_Data = Questions(2);
    list.Prepare();
    list.Add_Buttons();
    s.d.Frame();
    EXPECT_EQ(s.Rows().size(), 2u);
    EXPECT_EQ(s.panel->sizeDelta.y, 800);
    EXPECT_EQ(list.DataPanelStarterheight, 800);
}

// Each list's gap, panel width and row geometry: H 40, starter 500 x 320, ten items, a template
// at x 7 with scale 1.
TEST(ListPanel, EachListHasItsGapWidthAndRowGeometry) {
    // The panel is as high as the larger of the starter 500 and ten pitches. Gap 5 needs 450 and
    // gap 1 needs 410, so both stay at 500; gap 25 needs 650 and grows.
    struct Case {
        const char* name;
        // Each maker has to end with the rows built, and the lists differ in how they get there:
        // some read the shared players' data, some their own field, and the scores table needs an
        // explicit build.
        std::function<ListPanel&(Scene&)> make;  // ten items, built
        int32_t gap;
        float panelWidth, panelHeight, rowX, rowWidth;
    };
    const Case cases[] = {
        {"ButtonsList",
         [](Scene& s) -> ListPanel& {
             auto& l = s.Add<ButtonsList>();
             l.Buttons_Data = Questions(10);
             s.d.Frame();
             return l;
         },
         5, 320, 500, 0, 0},
        {"ButtonsList_students",
         [](Scene& s) -> ListPanel& {
             Lan(s.d).PlayersData = Players(10);
             auto& l = s.Add<ButtonsList_students>();
             s.d.Frame();
             return l;
         },
         5, 320, 500, 0, 0},
        {"ButtonsList_student_score",
         [](Scene& s) -> ListPanel& {
             auto& l = s.Add<ButtonsList_student_score>();
             l.StudentData.Questions = Answers(std::vector<int32_t>(10, 10));
             s.d.Frame();
             return l;
         },
         25, 320, 650, 7, 1 - 40.f},
        {"ButtonsList_players_scores",
         [](Scene& s) -> ListPanel& {
             auto& l = s.Add<ButtonsList_players_scores>();
             // The first showing of this table only measures, so the frame comes first and
             // Add_Buttons makes the rows afterwards.
             s.d.Frame();
             l.Data.assign(10, Players_Tabel{"p", 1, 1, 1, 0, 10});
             l.Add_Buttons();
             return l;
         },
         5, 320, 500, 0, 0},
        {"PlayersTable",
         [](Scene& s) -> ListPanel& {
             Lan(s.d).PlayersData = Players(10);
             auto& l = s.Add<PlayersTable>();
             s.d.Frame();
             return l;
         },
         1, 0, 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(40, 500);
        // An x other than 0 separates the answers list, which keeps the template's x, from the
        // others, which put their rows at 0.
        s.row->anchoredPosition = {7, 0};
        ListPanel& list = c.make(s);
        s.d.Frame();
        EXPECT_EQ(list.ContentSpace, c.gap);
        auto rows = s.Rows();
        ASSERT_EQ(rows.size(), 10u);
        auto* second = rows[1]->GetComponent<RectTransform>();
        // The second row is checked because the first sits at -40 whatever the gap is. For gap 25
        // the second is at -40 - 65 = -105, for gap 1 at -81.
        EXPECT_EQ(second->anchoredPosition, (Vec2{c.rowX, -40 - (40.f + c.gap)}));
        // The answers list derives the row width from the template's x scale less 40, so a scale
        // of 1 gives -39.
        EXPECT_EQ(second->sizeDelta, (Vec2{c.rowWidth, 40}));
        EXPECT_EQ(s.panel->sizeDelta, (Vec2{c.panelWidth, c.panelHeight}));
        EXPECT_EQ(s.bar->value(), 1);
    }
}

// ---- the lobby's players list

class Lobby : public Component, public PlayersListPanel {
    // The players panel is a second base class, not a component of its own, so it needs a
    // component to live in. The tests then call its methods directly instead of waiting for a
    // first showing.
    QM_COMPONENT(Lobby, Component)
};

Lobby& AddLobby(Scene& s) {
    Lobby& lobby = s.host->AddComponent<Lobby>();
    lobby.Players_CloneButton = s.row;
    lobby.Players_DataPanel = s.panel;
    lobby.Players_ScrollBarData = s.bar;
    return lobby;
}

// Rows are added one by one at pitch 51. Removing id 7 erases the player from the caller's vector
// as well as its row, and the row of id 9 moves up from -152 to -101.
TEST(PlayersList, ThreeJoinsAndOneLeaveShowTheRemainingIdsAtTheFirstTwoPlaces) {
    Scene s(50, 120);
    Lobby& lobby = AddLobby(s);
    std::vector<Player_data> data = {{4, "Ann", nullptr}, {7, "Ben", nullptr}, {9, "Cy", nullptr}};
    for (const Player_data& p : data) lobby.AddPlayerRow(p);
    EXPECT_EQ(lobby.currentPlayersCount, 3);
    EXPECT_EQ(s.panel->sizeDelta, (Vec2{0, 153})) << "(50 + 1) x 3 over the starter 120";

    lobby.RemovePlayer(data, 7);
    s.d.Frame();
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1].id, 9);
    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->name, "4");
    EXPECT_EQ(rows[1]->name, "9");
    EXPECT_EQ(Scene::Y(rows[0]), -50);
    EXPECT_EQ(Scene::Y(rows[1]), -101);
    EXPECT_EQ(Scene::TextOf(rows[1], 0), "Cy");
    EXPECT_EQ(lobby.currentPlayersCount, 2);
    EXPECT_EQ(s.panel->sizeDelta.y, 153) << "the starter was measured on the grown panel";

    // An id that is not in the list leaves both the data and the rows as they were.
    lobby.RemovePlayer(data, 42);
    s.d.Frame();
    EXPECT_EQ(data.size(), 2u);
    EXPECT_EQ(s.Rows().size(), 2u);

    // Drops the rows and the count but is not given the data vector, so the caller's players
    // remain.
    lobby.ClearPlayerRows();
    s.d.Frame();
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_EQ(lobby.currentPlayersCount, 0);
    EXPECT_EQ(s.panel->gameObject().ChildCount(), 1u);
}

// The cases run in sequence on one lobby, so each list is compared with what the previous case
// left on screen. That exercises joining, leaving, reordering and renaming on existing rows; "Cyd"
// shows that a kept player's text is still refreshed.
TEST(PlayersList, ShowingANewListKeepsTheRowsOfPlayersStillInItAndFollowsItsOrder) {
    Scene s(50, 120);
    Lobby& lobby = AddLobby(s);
    lobby.ShowPlayers({{1, "T", nullptr}, {4, "Ann", nullptr}, {7, "Ben", nullptr}});
    s.d.Frame();
    auto before = s.Rows();
    ASSERT_EQ(before.size(), 3u);

    struct Case {
        const char* what;
        std::vector<Player_data> list;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"one joins",
         {{1, "T", nullptr}, {4, "Ann", nullptr}, {7, "Ben", nullptr}, {9, "Cy", nullptr}},
         {"1", "4", "7", "9"}},
        {"one leaves from the middle",
         {{1, "T", nullptr}, {7, "Ben", nullptr}, {9, "Cy", nullptr}},
         {"1", "7", "9"}},
        {"the order changes and a name too", {{9, "Cyd", nullptr}, {1, "T", nullptr}}, {"9", "1"}},
        {"nobody", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lobby.ShowPlayers(c.list);
        s.d.Frame();
        auto rows = s.Rows();
        ASSERT_EQ(rows.size(), c.rows.size());
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k]->name, c.rows[k]);
            EXPECT_EQ(Scene::TextOf(rows[k], 0), c.list[k].name);
            EXPECT_EQ(Scene::Y(rows[k]), -50 - 51.f * static_cast<float>(k));
        }
        EXPECT_EQ(lobby.currentPlayersCount, static_cast<int32_t>(c.list.size()));
        // Row pointers are compared in the first case only: later cases remove rows, after which
        // the pointers in before may refer to objects that are gone.
        if (std::string(c.what) == "one joins") {
            EXPECT_EQ(rows[0], before[0]) << "a player still listed keeps its row";
            EXPECT_EQ(rows[2], before[2]);
        }
    }
    EXPECT_EQ(s.panel->sizeDelta.y, 204) << "grown to four rows once, and kept";
}

TEST(PlayersList, InColumnsTheRowsFillLinesAndFollowAChangeOfColumnsAndALeave) {
    Scene s(50, 120);
    Lobby& lobby = AddLobby(s);
    // Set as plain fields while there are no rows to move. Once rows exist the change goes through
    // SetColumns, which also lays them out again.
    lobby.Players_Columns = 3;
    lobby.Players_ColumnGap = 6;
    std::vector<Player_data> data;
    for (int32_t id = 1; id <= 7; ++id) data.push_back({id, "Name" + std::to_string(id), nullptr});
    for (const Player_data& p : data) lobby.AddPlayerRow(p);
    // Each row k at column k % 3 of line k / 3.
    auto placed = [&](const std::vector<GameObject*>& rows, size_t columns) {
        for (size_t k = 0; k < rows.size(); ++k) {
            SCOPED_TRACE(k);
            auto* r = rows[k]->GetComponent<RectTransform>();
            // One column: the template's own anchors, as every list has them.
            const float share = 1.f / static_cast<float>(columns);
            EXPECT_FLOAT_EQ(r->anchorMin.x, columns > 1 ? static_cast<float>(k % columns) * share
                                                        : s.row->anchorMin.x);
            EXPECT_FLOAT_EQ(r->anchorMax.x, columns > 1
                                                ? static_cast<float>(k % columns + 1) * share
                                                : s.row->anchorMax.x);
            // The anchors give a row its full share of the width, and the negative size takes the
            // gap off it.
            EXPECT_EQ(r->sizeDelta.x, columns > 1 ? -6.f : 0.f);
            EXPECT_EQ(Scene::Y(rows[k]), -50 - 51.f * static_cast<float>(k / columns));
        }
    };
    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 7u);
    placed(rows, 3);
    EXPECT_EQ(s.panel->sizeDelta.y, 153) << "three lines";

    lobby.RemovePlayer(data, 2);
    s.d.Frame();
    auto left = s.Rows();
    ASSERT_EQ(left.size(), 6u);
    EXPECT_EQ(left[1], rows[2]) << "the rows after the leaver move up a place, kept";
    placed(left, 3);

    // The rows are already in their new places when the call returns, so no Frame is needed. Six
    // rows in one column need 6 * 51 = 306, which grows the panel again.
    lobby.SetColumns(1);
    placed(s.Rows(), 1);
    EXPECT_EQ(s.panel->sizeDelta.y, 306) << "six lines";
}

// ---- result lists

TEST(ResultLists, TheTableOnlyMeasuresWhenFirstShownAndThenShowsEachRecord) {
    Scene s;
    auto& table = s.Add<ButtonsList_players_scores>();
    // After the name come the questions asked, the answers given, the right ones, the wrong ones
    // and the score. The second and third are shown joined, so 25 and 7 read "25/7".
    table.Data = {{"Ann", 25, 7, 5, 2, 40}, {"Ben", 25, 0, 0, 0, 0}, {"Cy", 25, 3, 1, 2, -10}};
    s.d.Frame();
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_EQ(table.DataPanelStarterheight, 300);
    EXPECT_EQ(table.DataPanelStarterwidth, 320);

    table.Add_Buttons();
    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 3u);
    using V = std::vector<std::string>;
    EXPECT_EQ(Scene::Texts(rows[0], 5), (V{"Ann", "25/7", "5", "2", "40"}));
    EXPECT_EQ(Scene::Texts(rows[1], 5), (V{"Ben", "25/0", "0", "0", "0"}));
    EXPECT_EQ(Scene::Texts(rows[2], 5), (V{"Cy", "25/3", "1", "2", "-10"}));
    EXPECT_TRUE(rows[0]->GetComponent<Button>()->onClick.calls.empty()) << "no click action";
}

// A place is one more than the number of higher scores: 50, 20, 20, 0, 0 gives 1, 2, 2, 4, 4, with
// no third place. Score alone decides it, as Dee and Eve share the 4th with different counts of
// right answers.
TEST(ResultLists, TheTableShowsEachPlayersPlaceWithSharedPlacesForEqualScoresAndMarksTheTopThree) {
    Scene s;
    // The place goes into a sixth text, which must be on the template before the build to be
    // copied into the rows.
    GameObject& rank = s.row->gameObject().CreateChild("Rank");
    rank.AddComponent<RectTransform>();
    rank.AddComponent<Text>();
    auto& table = s.Add<ButtonsList_players_scores>();
    table.Data = {{"Ann", 5, 5, 5, 0, 50},
                  {"Ben", 5, 4, 3, 1, 20},
                  {"Cy", 5, 4, 3, 1, 20},
                  {"Dee", 5, 2, 1, 1, 0},
                  {"Eve", 5, 1, 0, 1, 0}};
    s.d.Frame();
    table.Add_Buttons();
    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 5u);
    struct Want {
        const char* name;
        const char* place;
        // Colour follows the place, not the row number: Cy is in the third row but takes the
        // second place's colour, and the fourth place keeps the template's.
        Color color;
    } want[] = {{"Ann", "1", table.TopThree[0]},
                {"Ben", "2", table.TopThree[1]},
                {"Cy", "2", table.TopThree[1]},
                {"Dee", "4", s.templateColor},
                {"Eve", "4", s.templateColor}};
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        auto texts = Scene::Texts(rows[k], 6);
        EXPECT_EQ(texts[0], want[k].name);
        EXPECT_EQ(texts[ButtonsList_players_scores::kRankText], want[k].place);
        EXPECT_EQ(rows[k]->GetComponent<Image>()->color, want[k].color);
    }
    // The three marked places look different from each other and from an unmarked row.
    std::vector<Color> colours{s.templateColor, table.TopThree[0], table.TopThree[1],
                               table.TopThree[2]};
    for (size_t i = 0; i < colours.size(); ++i)
        for (size_t j = i + 1; j < colours.size(); ++j) EXPECT_NE(colours[i], colours[j]);
}

// The podium holds the table's first three in its order, each with the place the table shows
// (and that place's colour); a step nobody holds is hidden, and a restart empties it.
TEST(ResultLists, ThePodiumHoldsTheTablesFirstThreeWithTheirPlacesAndHidesAStepNobodyHolds) {
    // The score is kept as the text expected on the step, to compare it directly with the label.
    struct Shown {
        std::string name, score, place;
    };
    struct Case {
        const char* what;
        std::vector<Players_Tabel> data;
        std::vector<Shown> steps;  // 1st, 2nd, 3rd
    } cases[] = {
        {"a tie for 2nd",
         {{"Ann", 5, 5, 5, 0, 50},
          {"Ben", 5, 4, 3, 1, 20},
          {"Cy", 5, 4, 3, 1, 20},
          {"Dee", 5, 2, 1, 1, 0}},
         {{"Ann", "50", "1"}, {"Ben", "20", "2"}, {"Cy", "20", "2"}}},
        {"a tie for 1st, a fourth tied with the third",
         {{"Ann", 5, 5, 4, 1, 30},
          {"Ben", 5, 5, 4, 1, 30},
          {"Cy", 5, 3, 2, 1, 10},
          {"Dee", 5, 3, 2, 1, 10}},
         {{"Ann", "30", "1"}, {"Ben", "30", "1"}, {"Cy", "10", "3"}}},
        {"two players",
         {{"Ann", 5, 5, 5, 0, 50}, {"Ben", 5, 4, 3, 1, 0}},
         {{"Ann", "50", "1"}, {"Ben", "0", "2"}}},
        {"one player", {{"Ann", 5, 0, 0, 0, 0}}, {{"Ann", "0", "1"}}},
        {"nobody", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        auto& table = s.Add<ButtonsList_players_scores>();
        for (size_t k = 0; k < 3; ++k) {
            GameObject& step = s.host->CreateChild("Step" + std::to_string(k));
            auto text = [&](const char* name) -> Text* {
                return &step.CreateChild(name).AddComponent<Text>();
            };
            step.SetActive(k == 2);  // a step left shown by an earlier game
            // The order is the step object, its coloured block, then the name, score and place
            // labels.
            table.Podium[k] = {&step, &step.AddComponent<Image>(), text("Name"), text("Score"),
                               text("Place")};
        }
        table.Data = c.data;
        s.d.Frame();
        table.Add_Buttons();
        for (size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const auto& step = table.Podium[k];
            // Steps fill from the first: with two players the third must be hidden although it
            // started out shown. An ASSERT is used because the label checks below make sense only
            // when this holds.
            ASSERT_EQ(step.step->activeSelf(), k < c.steps.size());
            if (k >= c.steps.size()) continue;
            const Shown& want = c.steps[k];
            EXPECT_EQ(step.name->text, want.name);
            EXPECT_EQ(step.score->text, want.score);
            EXPECT_EQ(step.place->text, want.place);
            // Uses the place rather than the step number, so both players tied for 2nd stand on
            // blocks of the second colour.
            EXPECT_EQ(step.block->color, table.TopThree[std::stoul(want.place) - 1]);
        }
        table.ClearButtons();
        for (const auto& step : table.Podium) EXPECT_FALSE(step.step->activeSelf());
    }
}

// A class of hundreds: every device shows the table, its window a dozen rows of it.
TEST(ResultLists, ALongTableMakesItsRowsAsTheyScrollIntoViewWithTheirPlacesAndTexts) {
    // At pitch 45 the 500 rows need 22500, while the window shows 300 of it. The panel takes its
    // full height at once, but only part of the rows exist until the list is scrolled.
    Scene s(40, 300);
    // Gives the view a size of its own, the window that rows have to scroll into.
    s.view->GetComponent<RectTransform>()->sizeDelta = {320, 300};
    auto& table = s.Add<ButtonsList_players_scores>();
    GameObject& rank = s.row->gameObject().CreateChild("Rank");
    rank.AddComponent<RectTransform>();
    rank.AddComponent<Text>();
    const size_t n = 500;
    for (size_t k = 0; k < n; ++k)  // pairs share a score, so a place is shared across rows
        table.Data.push_back(
            {"P" + std::to_string(k), 25, 25, 1, 24, static_cast<int32_t>(10000 - 10 * (k / 2))});
    s.d.Frame();
    table.Add_Buttons();
    const float pitch = 40 + 5;
    EXPECT_FLOAT_EQ(s.panel->sizeDelta.y, pitch * n) << "the panel scrolls to every row";
    const size_t first = s.Rows().size();
    // 300 / 45 is about 6.7, so at least seven rows must be there to fill the window; the upper
    // bound shows that the build did not make them all.
    EXPECT_GT(first, 300 / pitch);
    EXPECT_LT(first, 100u);

    // Each row shows its own record wherever it is among the panel's children.
    auto check = [&](const std::vector<GameObject*>& rows) {
        for (GameObject* row : rows) {
            // The row's name holds its record number. The position among the children cannot
            // serve, because the last record's row exists long before the ones between.
            const size_t k = std::stoul(row->name);
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(Scene::Y(row), -40 - pitch * k);
            auto texts = Scene::Texts(row, 6);
            EXPECT_EQ(texts[0], "P" + std::to_string(k));
            // The first row of a pair sets the place for both: rows 2 and 3 give 3, rows 4 and 5
            // give 5. Places are always odd here, so the first four rows are coloured, by places 1
            // and 3.
            const size_t place = k - k % 2 + 1;
            EXPECT_EQ(texts[ButtonsList_players_scores::kRankText], std::to_string(place));
            EXPECT_EQ(row->GetComponent<Image>()->color,
                      place <= 3 ? table.TopThree[place - 1] : s.templateColor);
        }
    };
    auto rows = s.Rows();
    check(rows);
    // The top rows, and the last one: the scrollbar's thumb is sized by the lowest row.
    for (size_t k = 0; k + 1 < rows.size(); ++k) EXPECT_EQ(rows[k]->name, std::to_string(k));
    EXPECT_EQ(rows.back()->name, std::to_string(n - 1));
    // Scrolled to the end: every row is there, in the table's order.
    s.panel->anchoredPosition.y = pitch * n - 300;
    s.d.Frame();
    rows = s.Rows();
    ASSERT_EQ(rows.size(), n);
    check(rows);
    for (size_t k = 0; k < n; ++k) EXPECT_EQ(rows[k]->name, std::to_string(k));

    // A new table starts at its top again; a cleared one makes no rows when scrolled.
    table.Data.resize(3);
    s.panel->anchoredPosition.y = 0;
    table.Add_Buttons();
    s.d.Frame();
    EXPECT_EQ(s.Rows().size(), 3u);
    table.Data.assign(n, table.Data[0]);
    table.Add_Buttons();
    // Clearing straight after a build has to drop the rows still to be made along with those
    // already there, or the scroll below would bring them back.
    table.ClearButtons();
    s.panel->anchoredPosition.y = pitch * n - 300;
    s.d.Frame();
    EXPECT_TRUE(s.Rows().empty());
}

// The row width is the template's x scale less 40, here 300 - 40 = 260. Gap 25 makes the pitch 85,
// so four rows need 340. Scores -10 and 0 both count as wrong, which colours rows 1 and 3.
TEST(ResultLists, AnswersShowTheirTextsAndWrongOnesTakeTheWrongColour) {
    Scene s(60, 300);
    s.row->anchoredPosition = {12, 0};
    s.row->localScale = {300, 1, 1};
    auto& answers = s.Add<ButtonsList_student_score>();
    answers.WrongAnswered = {1, 0, 0, 1};
    answers.StudentData = {3, "Ann", Answers({10, -10, 10, 0})};
    s.d.Frame();  // first shown: measure, then build

    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 4u);
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        std::string n = std::to_string(k);
        EXPECT_EQ(Scene::Texts(rows[k], 3),
                  (std::vector<std::string>{"q" + n, "right" + n, "mine" + n}));
        auto* rect = rows[k]->GetComponent<RectTransform>();
        EXPECT_EQ(rect->anchoredPosition, (Vec2{12, -60 - 85.f * k}));
        EXPECT_EQ(rect->sizeDelta, (Vec2{260, 60}));
        Color expected = k % 2 ? answers.WrongAnswered : s.templateColor;
        EXPECT_EQ(rows[k]->GetComponent<Image>()->color, expected) << "scores 10, -10, 10, 0";
    }
    EXPECT_EQ(s.panel->sizeDelta.y, 340);

    // A student without an answers list is treated like one with an empty list.
    answers.StudentData.Questions = nullptr;
    answers.Add_Buttons();
    s.d.Frame();
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_EQ(s.panel->sizeDelta.y, 300) << "no Prepare since the first showing: its starter";
}

// ---- connected players table

TEST(PlayersTable, RefreshShowsIdsAndNamesOfThePlayersDataInListOrder) {
    // At pitch 31 three rows need 93 and four need 124, so the panel keeps its starter height of
    // 200 throughout. Its width is set to 0.
    Scene s(30, 200);
    // A player whose name is absent still gets a row, with an empty name text.
    Lan(s.d).PlayersData = {{1, "Host", nullptr}, {2, "Ann", nullptr}, {3, std::nullopt, nullptr}};
    auto& table = s.Add<PlayersTable>();
    // The table can be found through the device before its first frame.
    EXPECT_EQ(PlayersTable::instance(s.d), &table);
    s.d.Frame();  // first shown: refresh

    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 3u);
    using V = std::vector<std::string>;
    EXPECT_EQ(Scene::Texts(rows[0], 2), (V{"1", "Host"}));
    EXPECT_EQ(Scene::Texts(rows[1], 2), (V{"2", "Ann"}));
    EXPECT_EQ(Scene::Texts(rows[2], 2), (V{"3", ""}));
    // Rows are named by list position, from 0, while the first text is the player's id, so id 3 is
    // in the row named "2".
    EXPECT_EQ(rows[2]->name, "2");
    EXPECT_EQ(table.Items_Data, &Lan(s.d).PlayersData);
    EXPECT_EQ(s.panel->sizeDelta, (Vec2{0, 200}));

    Lan(s.d).PlayersData.push_back({4, "Late", nullptr});
    EXPECT_EQ(s.Rows().size(), 3u) << "a join shows at the next refresh";
    // Refreshing twice within a step must not double the rows: those of the first refresh are
    // marked and gone after the Frame.
    table.btn_RefreshList();
    table.btn_RefreshList();
    s.d.Frame();
    rows = s.Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(Scene::TextOf(rows[3], 1), "Late");

    // The argument is a player's id, not a row number: 2 takes out Ann at position 1. The rows
    // behind her move up and are renamed, so id 3 lands at -30 - 31 = -61 as row "1".
    table.Remove_FromPlayers_List(2);
    s.d.Frame();
    rows = s.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Scene::TextOf(rows[0], 0), "1");
    EXPECT_EQ(Scene::TextOf(rows[1], 0), "3");
    EXPECT_EQ(Scene::Y(rows[1]), -61) << "the gap closes";
    EXPECT_EQ(rows[1]->name, "1");
    EXPECT_EQ(Lan(s.d).PlayersData.size(), 4u) << "the players' data is not the table's";

    Lan(s.d).PlayersData.clear();
    table.btn_RefreshList();
    s.d.Frame();
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_EQ(s.panel->sizeDelta.y, 200);
}

// ---- question list

TEST(ButtonsList, ARowClickEditsOrSendsItsQuestionByMode) {
    // A click acts by the mode set at that moment, not by the mode at build time, so the rows
    // built once here serve for the click without a mode, the edit and the send.
    Scene s;
    GameObject& form = s.d.CreateObject("Form");
    form.SetActive(false);
    auto& list = s.Add<ButtonsList>();
    list.QusetionForm = &form;
    list.Buttons_Data = Questions(3);
    std::vector<std::pair<Btn_Data, int32_t>> edits;
    list.onEditQuestion.AddListener([&](const Args& a) {
        // The casts need the exact stored types: an edit carries the whole question record and its
        // row number as a 32-bit integer.
        edits.emplace_back(std::any_cast<Btn_Data>(a[0]), std::any_cast<int32_t>(a[1]));
    });
    s.d.Frame();
    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 3u);

    // The row carries the question as it was at build time, so this change must not turn up in the
    // edit below until the list is built again.
    list.Buttons_Data[2].question = "changed since the build";
    Scene::Click(rows[2]);
    EXPECT_TRUE(edits.empty()) << "neither mode: a click does nothing";
    EXPECT_FALSE(form.activeSelf());

    list.ModeEditQuestion = true;
    Scene::Click(rows[2]);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].first, Questions(3)[2]) << "the row's data as it was built";
    EXPECT_EQ(edits[0].second, 2);
    EXPECT_TRUE(form.activeSelf());

    std::vector<Args> sent;
    list.onSendQuestion.AddListener([&](const Args& a) { sent.push_back(a); });
    list.ModeSendQuestion = true;  // wins over edit mode
    Scene::Click(rows[1]);
    EXPECT_EQ(edits.size(), 1u);
    ASSERT_EQ(sent.size(), 1u);
    // Sending passes the five texts and then the time as separate arguments, unlike an edit, which
    // passes one record.
    ASSERT_EQ(sent[0].size(), 6u);
    std::vector<std::string> texts;
    for (size_t i = 0; i < 5; ++i) texts.push_back(std::any_cast<std::string>(sent[0][i]));
    EXPECT_EQ(texts, (std::vector<std::string>{"Q1", "A1", "B", "C", "D"}));
    EXPECT_EQ(std::any_cast<int32_t>(sent[0][5]), Questions(3)[1].time);
    // Sending a question does not take it off the list.
    EXPECT_EQ(list.Buttons_Data.size(), 3u);
}

// ---- students list

TEST(StudentsList, ResultCountsTheAnswersScoredRight) {
    // The result is the number of right answers over all answers. A score of 5 is above zero yet
    // does not count as right, so {5, 0, -10} gives "0/3"; no list at all reads the same as an
    // empty one.
    struct Case {
        QuestionFormList answers;
        const char* result;
    };
    const Case cases[] = {{Answers({10, -10, 10, 10, -10}), "3/5"},
                          {Answers({}), "0/0"},
                          {nullptr, "0/0"},
                          {Answers({5, 0, -10}), "0/3"}};
    for (const Case& c : cases)
        EXPECT_EQ(ButtonsList_students::GetClientResult({1, "x", c.answers}), c.result);
}

TEST(StudentsList, RowsShowNameAndResultAndAClickOpensThatStudentsAnswers) {
    Scene s;
    GameObject& answersView = s.d.CreateObject("Answers");
    // Hidden at first, so the click has to show the view as well as fill it.
    answersView.SetActive(false);
    auto& answers = answersView.AddComponent<ButtonsList_student_score>();
    GameObject& answersPanel = answersView.CreateChild("Panel");
    answers.DataPanel = &answersPanel.AddComponent<RectTransform>();
    answers.CloneButton = s.row;  // a template outside the panel serves as well
    Lan(s.d).PlayersData = {{2, "Ann", Answers({10, -10, 10})}, {3, "Ben", Answers({})}};
    auto& list = s.Add<ButtonsList_students>();
    list.studentScore = &answers;
    s.d.Frame();

    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 2u);
    using V = std::vector<std::string>;
    EXPECT_EQ(Scene::Texts(rows[0], 2), (V{"Ann", "2/3"}));
    EXPECT_EQ(Scene::Texts(rows[1], 2), (V{"Ben", "0/0"}));

    // The row and the players' data start from the same shared answers list. A row that only kept
    // the pointer would now show four answers, so three proves it holds its own copy.
    Lan(s.d).PlayersData[0].Questions->push_back({"late", "r", "m", 10});
    Scene::Click(rows[0]);
    EXPECT_TRUE(answersView.activeSelf());
    EXPECT_EQ(answers.StudentData.name, "Ann");
    // The template is not a child of this panel, so the count is the rows alone. They exist right
    // after the click, before any Frame.
    ASSERT_EQ(answersPanel.ChildCount(), 3u) << "the answers as they were when the row was built";
    EXPECT_EQ(Scene::TextOf(answersPanel.Child(2), 2), "mine2");
}

// ---- file browser

TEST(FileManager, PatternsMatchLikeTheFolderListing) {
    // A pattern must cover the whole name: "q.qen.bak" fails on its tail, and "*ab" must get past
    // the first "ab" in "abcab" to match the one at the end. "?" stands for exactly one character,
    // case matters, an empty pattern matches nothing, and "*.*" also takes names without a dot.
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"q.qen", "*.qen", true},
        {"q.rpt", "*.qen", false},
        {"q.qen.bak", "*.qen", false},
        {"noext", "*.*", true},
        {"a1.txt", "a?.txt", true},
        {"a12.txt", "a?.txt", false},
        {"abcab", "*ab", true},
        {"", "*", true},
        {"x", "", false},
        {"report.rpt", "r*t", true},
        {"QEN.QEN", "*.qen", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileManager::MatchesPattern(c.name, c.pattern), c.match)
            << c.name << " / " << c.pattern;
}

TEST(FileManager, ListsFoldersAtTheRootAndFoldersThenMatchingFilesBelow) {
    // The pitch is 41, so three rows need 123 and four need 164, both above the starter height of
    // 100.
    Scene s(40, 100);
    const std::string root = (s.dir / "data").string();
    // A folder named UsbDrive... is listed at the root but left out below it, so one is made at
    // each level to show the difference.
    for (const char* d : {"Drive", "UsbDriveA", "Old.bak"}) fs::create_directories(root + "/" + d);
    for (const char* d : {"Sub", "UsbDriveC", "Pkg.v2", "Tail."})
        fs::create_directories(root + "/Drive/" + d);
    for (const char* f : {"q1.qen", "r1.rpt"}) std::ofstream(root + "/Drive/" + f) << "x";
    // Matches the file pattern used below but lies at the root, where files are not listed.
    std::ofstream(root + "/top.qen") << "x";

    FileManager& fm = s.AddBrowser();
    fm.Path = &s.d.CreateObject("PathText").AddComponent<Text>();
    fm.FileType = "*.qen";
    s.d.Frame();  // first shown: the root
    EXPECT_EQ(fm.AndroidStorage, root);
    EXPECT_EQ(fm.DefaultColor, s.templateColor);

    auto rows = s.Rows();
    ASSERT_EQ(rows.size(), 3u) << "folders only at the root, drives included";
    using V = std::vector<std::string>;
    V texts, names;
    for (auto* r : rows) {
        texts.push_back(Scene::TextOf(r, 0));
        names.push_back(r->name);
        EXPECT_EQ(r->rotation, s.row->gameObject().rotation) << "the template's own rotation";
        EXPECT_EQ(r->GetComponent<RectTransform>()->localScale, (Vec3{1, 1, 0}));
    }
    EXPECT_EQ(texts, (V{"Drive", "Old.bak", "UsbDriveA"}));
    // The browser names its rows from 1, unlike the question list, which starts at 0.
    EXPECT_EQ(names, (V{"1", "2", "3"}));
    EXPECT_EQ(Scene::Y(rows[0]), -40);
    EXPECT_EQ(Scene::Y(rows[2]), -122);
    EXPECT_EQ(s.panel->sizeDelta, (Vec2{320, 123}));
    // The browser leaves the bar just short of the top, where the other lists set it to 1.
    EXPECT_FLOAT_EQ(s.bar->value(), 0.99f);

    Scene::Click(rows[1]);
    EXPECT_EQ(fm.ListPath, (std::vector<std::string>{root + "/Old.bak"}))
        << "a dotted name at the root is still a folder";
    EXPECT_EQ(fm.Path->text, root + "/Old.bak/");

    // The first entry of ListPath is a full path and later ones are plain folder names.
    // CurrentPath joins them into the path text, and AddContents then lists that folder.
    fm.ListPath = {root + "/Drive"};
    fm.CurrentPath("");
    EXPECT_EQ(fm.Path->text, root + "/Drive/");
    fm.AddContents();
    s.d.Frame();
    rows = s.Rows();
    texts.clear();
    for (auto* r : rows) texts.push_back(Scene::TextOf(r, 0));
    // Folders come first, then files, each group in name order. "UsbDriveC" is hidden at this
    // level and "r1.rpt" does not match the pattern.
    EXPECT_EQ(texts, (V{"Pkg.v2", "Sub", "Tail.", "q1.qen"}));
    // A dotted folder name is chosen like a file: the path is handed over, nothing is walked.
    Scene::Click(rows[0]);
    EXPECT_EQ(fm.Path->text, root + "/Drive/Pkg.v2");
    EXPECT_EQ(fm.ListPath.size(), 1u);
    EXPECT_EQ(s.panel->sizeDelta.y, 164);

    fm.ListPath.push_back("Sub");
    fm.CurrentPath("");
    fm.AddContents();
    s.d.Frame();
    EXPECT_TRUE(s.Rows().empty());
    // An empty folder brings the panel back from 164 to 100, because building a new listing does
    // not measure the grown panel.
    EXPECT_EQ(s.panel->sizeDelta.y, 100) << "the starter size is measured once";

    // A folder that does not exist lists like an empty one: the rows go and the template stays.
    fm.ListPath = {root + "/Missing"};
    fm.CurrentPath("");
    fm.AddContents();
    s.d.Frame();
    EXPECT_TRUE(s.Rows().empty());
    EXPECT_EQ(s.panel->gameObject().ChildCount(), 1u);
}

}  // namespace
}  // namespace qm
