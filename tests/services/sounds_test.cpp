/*
 * Checks how sounds are started, delayed, looped and removed, on a simulated clock and without
 * real audio. The manager turns each request into an object tagged "SoundObject", and the tests
 * advance the device by frames or seconds. They then compare the objects still present with the
 * audio history, which records what was played and how loudly. Requests and removals take effect
 * over frames, so a frame has to run before the result is read.
 */
#include "services/sounds.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

class Sounds : public ::testing::Test {
  protected:
    Sounds() {
        RegisterSoundObjectTemplate(d);
        d.resources().AddClip(beep);
        d.resources().AddClip(tick);
        manager = &d.CreateObject("Manager").AddComponent<CreateSoundManager>();
        d.Frame();
    }
    // Queried afresh each time, because the pointers go stale once a frame removes an object.
    std::vector<GameObject*> objects() { return d.FindObjectsWithTag("SoundObject"); }
    Device d;
    // The number is the length in seconds; the running times in the tests are chosen around it.
    ClipRef beep = std::make_shared<AudioClip>(AudioClip{"beep", 0.5});
    ClipRef tick = std::make_shared<AudioClip>(AudioClip{"tick", 0.2});
    CreateSoundManager* manager;
};

TEST_F(Sounds, AClipPlaysOnceAndItsObjectGoesInTheFirstFrameAfterTheClipEnds) {
    // Arguments in order: position, name, clip, volume, loop, delay in seconds, remove when done.
    manager->CreateSound({1, 2, 3}, "", beep, 1, false, 0, true);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0]->position, (Vec3{1, 2, 3}));
    // Stops one sixtieth of a second short of the clip's end; the next run goes one sixtieth past
    // it.
    d.Run(0.5 - 1.0 / 60);
    EXPECT_EQ(objects().size(), 1u);
    d.Run(2.0 / 60);
    EXPECT_TRUE(objects().empty());
    ASSERT_EQ(d.audio().history().size(), 1u);
    EXPECT_EQ(d.audio().history()[0].clip, "beep");
    EXPECT_EQ(d.audio().history()[0].volume, 1);
}

TEST_F(Sounds, ADelayedSoundWaitsAndIsNotRemovedBeforeItPlays) {
    manager->CreateSound({}, "", beep, 0.5f, false, 0.5f, true);
    // Times from the start: silent at 0.45, playing at 0.55, over at about 1.0 and gone by 1.15.
    // Counting the clip's 0.5 seconds from creation would remove the object before it was heard.
    d.Run(0.45);
    EXPECT_TRUE(d.audio().history().empty());
    EXPECT_EQ(objects().size(), 1u);
    d.Run(0.1);
    ASSERT_EQ(d.audio().history().size(), 1u);
    EXPECT_EQ(d.audio().history()[0].volume, 0.5f);
    d.Run(0.6);
    EXPECT_TRUE(objects().empty());
}

TEST_F(Sounds, LoopingAndWaitingSoundsStayUntilRemovedByName) {
    manager->CreateSound({}, "", beep, 1, true, 0, true);          // loops from a clip, no name
    manager->CreateSound({}, "tick", nullptr, 1, true, 0, true);   // loops by name
    manager->CreateSound({}, "tick", nullptr, 1, false, 5, true);  // still waiting
    // Far longer than either clip but shorter than the delay of 5, so only looping and waiting
    // keep the objects alive.
    d.Run(3);
    EXPECT_EQ(objects().size(), 3u);
    manager->Remove_SoundObject("tick");
    d.Frame();
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0]->GetComponent<CreateSoundObject>()->filename, "");
    manager->Remove_SoundObject("");
    d.Frame();
    EXPECT_TRUE(objects().empty());
}

TEST_F(Sounds, TheNameDecidesTheClipAndNeitherPlaysTheTemplatesOwn) {
    // Both are given, and the name wins over the clip.
    manager->CreateSound({}, "tick", beep, 1, false, 0, true);
    d.Frame();
    EXPECT_EQ(d.audio().history().back().clip, "tick");

    d.resources().Template("SoundObject")->GetComponent<CreateSoundObject>()->Sound = beep;
    manager->CreateSound({}, "", nullptr, 1, false, 0, true);
    d.Frame();
    EXPECT_EQ(d.audio().history().back().clip, "beep");

    // The template still holds beep, so this also shows that an unknown name doesn't fall back to
    // it.
    manager->CreateSound({}, "missing", nullptr, 1, false, 0, true);
    d.Frame();
    EXPECT_EQ(d.audio().history().back().clip, "") << "an unknown name plays nothing";
    d.Run(0.6);
    EXPECT_TRUE(objects().empty()) << "and the silent object removes itself";
}

TEST_F(Sounds, PlaySoundFileWithAClipIgnoresTheName) {
    manager->PlaySoundFile("x", beep);
    manager->PlaySoundFile("tick", nullptr);
    d.Frame();
    // Removes nothing: the clip made the first object drop its name "x".
    manager->Remove_SoundObject("x");
    d.Frame();
    ASSERT_EQ(objects().size(), 2u);
    EXPECT_EQ(objects()[0]->GetComponent<CreateSoundObject>()->filename, "");
    EXPECT_EQ(objects()[1]->GetComponent<CreateSoundObject>()->filename, "tick");
}

TEST_F(Sounds, AnimationCommandsAreParsedOrRejected) {
    struct Case {
        const char* command;
        bool accepted;
        bool loop;
        float delay;
        bool remove;
    };
    // The fields are name|loop|delay|remove. Case, surrounding spaces, a plus sign and a fifth
    // field are tolerated, and the name may be empty. A fractional delay, a word other than true
    // or false, and a missing or empty field are rejected.
    const Case cases[] = {
        {"click|false|0|true", true, false, 0, true},
        {"click|TRUE|2|False", true, true, 2, false},
        {" tick | true | +3 | false |extra", true, true, 3, false},
        {"|false|-1|true", true, false, -1, true},
        {"click|false|1.5|true", false},
        {"click|yes|0|true", false},
        {"click|false|0", false},
        {"click|false||true", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Clears what the previous case left, such as the looping sound that isn't removed when
        // done; it would otherwise be counted in made.
        manager->Remove_SoundObject("");
        d.Frame();
        d.log().Clear();
        manager->CallFromAnimation(c.command);
        auto made = objects();
        if (!c.accepted) {
            EXPECT_TRUE(made.empty());
            ASSERT_EQ(d.log().lines().size(), 1u);
            EXPECT_EQ(d.log().lines()[0].level, Log::Level::Error);
            continue;
        }
        ASSERT_EQ(made.size(), 1u);
        auto* so = made[0]->GetComponent<CreateSoundObject>();
        EXPECT_EQ(so->Loop, c.loop);
        EXPECT_EQ(so->StartAfterSeconds, c.delay);
        EXPECT_EQ(so->DestroyWhenDone, c.remove);
        EXPECT_EQ(so->MaxValume, 1);
        EXPECT_TRUE(d.log().lines().empty());
    }
}

TEST_F(Sounds, DestroyUrSelfRemovesItsObjectTwoSecondsAfterItStarts) {
    // Moves the clock off zero, so the two seconds are seen to count from the object's start and
    // not from the device's.
    d.Run(1);
    auto& o = d.CreateObject("Flash");
    o.AddComponent<DestroyUrSelf>();
    d.Run(2 - 1.0 / 60);
    EXPECT_NE(d.Find("Flash"), nullptr);
    d.Run(2.0 / 60);
    EXPECT_EQ(d.Find("Flash"), nullptr);
}

}  // namespace
}  // namespace qm
