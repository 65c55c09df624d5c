// The level buttons of the main menu's level window: each carries its level number, lives and
// question count, and stays locked until the level before it has been passed.
#pragma once

#include "engine/engine.h"

namespace qm {

class Menu_LevelItem : public Component {
    QM_COMPONENT(Menu_LevelItem, Component)
  public:
    static void BindMethods(MethodTable& t);
    int32_t Level = 1;
    int32_t maxLives = 3;
    int32_t QuestionsCount = 0;

    void StartGame();
    void Load_Level();

  protected:
    void Start() override;
};

}  // namespace qm
