// A server restart in the reference host: what the object store keeps of an
// object (saved properties and records, data values only when asked), how
// objects come back under new ids with their places and references, and
// what ReferenceHost::Restart does with the loaded library: heartbeats,
// callbacks and watches of the old library gone, players logged in again.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ActivityModule/ModuleNames.h"
#include "Host/ObjectStore.h"
#include "Host/ReferenceHost.h"
#include "Utility/VarList.h"

namespace {

// A store with a "player" class of saved and unsaved members and a
// "ToolBox" class, as the classes are declared at each start.
class ObjectStoreRestartTest : public ::testing::Test {
 protected:
  // The classes are declared before each test body, so Populate and Restart can rely on them.
  ObjectStoreRestartTest() { DeclareClasses(); }

  // Level and Friend are saved properties and Mood is not; Prizes is a saved record with an int
  // and a wide-string column, Scratch an unsaved one; the restore tests check each of these apart.
  void DeclareClasses() {
    player_ = store_.AddClass("player");
    toolBox_ = store_.AddClass("ToolBox");
    store_.DeclareProperty(player_, "Level", VarTypeInt, true);
    store_.DeclareProperty(player_, "Mood", VarTypeInt, false);
    store_.DeclareProperty(player_, "Friend", VarTypeObject, true);
    store_.DeclareRecord(player_, "Prizes", 2, 4, true);
    store_.SetRecordColumnType(player_, "Prizes", 0, VarTypeInt);
    store_.SetRecordColumnType(player_, "Prizes", 1, VarTypeWideStr);
    store_.DeclareRecord(player_, "Scratch", 1, 4, false);
    store_.SetRecordColumnType(player_, "Scratch", 0, VarTypeInt);
  }

  // Alice (with a bag holding two items, a friend Bob, values in every
  // kind of member and a data value) and Bob.
  void Populate() {
    // A null ObjectId as parent makes the object top-level, so only Alice and Bob are roots.
    alice_ = store_.Create(player_, kPlayerObject, "Alice", ObjectId());
    bob_ = store_.Create(player_, kPlayerObject, "Bob", ObjectId());
    // The bag lies below Alice, so saving Alice saves it and its items too; its childName is
    // checked again after the restore.
    bag_ = store_.Create(toolBox_, kContainerObject, "Alice.ToolBox", alice_);
    store_.Find(bag_)->childName = u"ToolBox";
    // Items carry class index 0, no class, and their configs 7001 then 7002 let the restore test
    // check child order.
    for (int config : {7001, 7002}) {
      const ObjectId item = store_.Create(0, kItemObject, "item", bag_);
      store_.Find(item)->itemConfig = config;
      store_.Find(item)->owner = alice_;
    }
    store_.WriteProperty(alice_, "Level", HostValue::Int(35));
    store_.WriteProperty(alice_, "Mood", HostValue::Int(3));
    store_.WriteProperty(alice_, "Friend", HostValue::Object(bob_));
    // Bob's friend is the bag, an object saved only as Alice's descendant, so the reference must
    // be remapped to the bag's new id.
    store_.WriteProperty(bob_, "Friend", HostValue::Object(bag_));
    store_.AddRecordRow(alice_, "Prizes", -1);
    store_.WriteCell(alice_, "Prizes", 0, 0, HostValue::Int(22203));
    store_.WriteCell(alice_, "Prizes", 0, 1, HostValue::Wide(u"grade 2"));
    // A row in the unsaved record, which must not survive.
    store_.AddRecordRow(alice_, "Scratch", -1);
    // A data value outside the declared members, which comes back only when keepData is set.
    store_.Find(alice_)->data["Pending"] = HostValue::Int(22402);
  }

  // Saves Alice and Bob, forgets everything, declares the classes again and
  // restores: what a restart does to the store.
  RestoredIds Restart(bool keepData) {
    // Only the roots are passed; their descendants are saved with them.
    const std::vector<SavedObject> saved = store_.Save({alice_, bob_}, keepData);
    store_.Clear();
    // Clear drops the declared classes as well, so they are declared again before Restore, as a
    // restarted server would.
    DeclareClasses();
    // Restore gives a map from each old ident to the new ObjectId, which the tests use to find the
    // restored objects.
    return store_.Restore(saved);
  }

  ObjectStore store_;
  int player_ = 0;
  int toolBox_ = 0;
  ObjectId alice_;
  ObjectId bob_;
  ObjectId bag_;
};

TEST_F(ObjectStoreRestartTest, SavedMembersComeBackAndUnsavedOnesAreDropped) {
  Populate();
  // A top-level object outside the saved roots, so Bob's reference to it has nothing to point to
  // after the restore.
  const ObjectId stray = store_.Create(0, kItemObject, "stray", ObjectId());
  store_.WriteProperty(bob_, "Friend", HostValue::Object(stray));
  const RestoredIds restored = Restart(false);
  const ObjectId alice = restored.at(alice_.ident);
  const ObjectId bob = restored.at(bob_.ident);
  EXPECT_NE(alice, alice_) << "objects come back under new ids";
  EXPECT_EQ(store_.Find(alice_), nullptr) << "the old ids name nothing";
  EXPECT_EQ(store_.Find(alice)->name, "Alice");
  EXPECT_EQ(store_.PropertyValue(alice, "Level")->integer, 35);
  EXPECT_EQ(store_.PropertyValue(alice, "Mood")->integer, 0) << "unsaved: back to its default";
  EXPECT_EQ(store_.PropertyValue(alice, "Friend")->object, bob) << "references follow the new ids";
  EXPECT_TRUE(store_.PropertyValue(bob, "Friend")->object.IsNull())
      << "a reference to an object that was not saved";
  EXPECT_EQ(restored.count(stray.ident), 0u);
  const std::vector<RecordRow>& prizes = *store_.RecordRows(alice, "Prizes");
  ASSERT_EQ(prizes.size(), 1u);
  EXPECT_EQ(prizes[0][0].integer, 22203);
  EXPECT_EQ(prizes[0][1].wide, u"grade 2");
  EXPECT_TRUE(store_.RecordRows(alice, "Scratch")->empty()) << "an unsaved record is dropped";
  EXPECT_TRUE(store_.Find(alice)->data.empty()) << "data values are dropped without keepData";
}

// The bag comes back as Alice's only child and the two items below it keep their order, their
// owner mapped to Alice's new id.
TEST_F(ObjectStoreRestartTest, ChildrenComeBackInOrderBelowTheirParents) {
  Populate();
  const RestoredIds restored = Restart(false);
  const ObjectId alice = restored.at(alice_.ident);
  const GameObject* player = store_.Find(alice);
  ASSERT_EQ(player->children.size(), 1u);
  const GameObject* bag = store_.Find(player->children[0]);
  EXPECT_EQ(bag->childName, u"ToolBox");
  EXPECT_EQ(bag->kind, kContainerObject);
  EXPECT_EQ(store_.PropertyValue(restored.at(bob_.ident), "Friend")->object, bag->id);
  ASSERT_EQ(bag->children.size(), 2u);
  std::vector<int> configs;
  for (const ObjectId& child : bag->children) {
    const GameObject* item = store_.Find(child);
    configs.push_back(item->itemConfig);
    EXPECT_EQ(item->owner, alice);
    EXPECT_EQ(item->parent, bag->id);
  }
  EXPECT_EQ(configs, (std::vector<int>{7001, 7002}));
  // Alice, Bob, the bag and two items; nothing else is recreated.
  EXPECT_EQ(store_.AllObjects().size(), 5u) << "two players, a bag and two items";
}

TEST_F(ObjectStoreRestartTest, DataValuesComeBackOnlyWhenKept) {
  Populate();
  const RestoredIds restored = Restart(true);
  const GameObject* alice = store_.Find(restored.at(alice_.ident));
  ASSERT_EQ(alice->data.count("Pending"), 1u);
  EXPECT_EQ(alice->data.at("Pending").integer, 22402);
}

// The class is declared differently before the restore: a member restores its value only if it is
// still declared with the same type, and the ToolBox class is never declared again.
TEST_F(ObjectStoreRestartTest, OnlyWhatTheClassStillDeclaresAlikeComesBack) {
  Populate();
  const std::vector<SavedObject> saved = store_.Save({alice_}, false);
  store_.Clear();
  // The new class: Level became a text, Prizes lost its second column's
  // type, Friend is gone.
  player_ = store_.AddClass("player");
  store_.DeclareProperty(player_, "Level", VarTypeString, true);
  store_.DeclareRecord(player_, "Prizes", 2, 4, true);
  store_.SetRecordColumnType(player_, "Prizes", 0, VarTypeInt);
  const RestoredIds restored = store_.Restore(saved);
  const ObjectId alice = restored.at(alice_.ident);
  // Level was saved as an int but is now a string, so it keeps the string default.
  EXPECT_EQ(store_.PropertyValue(alice, "Level")->text, "");
  EXPECT_EQ(store_.PropertyValue(alice, "Friend"), nullptr);
  const std::vector<RecordRow>& prizes = *store_.RecordRows(alice, "Prizes");
  ASSERT_EQ(prizes.size(), 1u);
  EXPECT_EQ(prizes[0][0].integer, 22203);
  // Column 1 of Prizes has no type now, so its cell stays untyped while column 0 keeps 22203.
  EXPECT_EQ(prizes[0][1].type, VarTypeNone) << "a cell of a changed column keeps its default";
  ASSERT_EQ(store_.Find(alice)->children.size(), 1u);
  EXPECT_EQ(store_.Find(store_.Find(alice)->children[0])->classIndex, 0)
      << "an object whose class is gone comes back without one";
}

// The reference host on the built library with the bundled resources.
class ReferenceHostRestartTest : public ::testing::Test {
 protected:
  // The heartbeat the online prize system starts for a player once its activity is pushed and the
  // player logs in.
  static constexpr const char* kHeartBeat = "OnlinePrizeSystem::H_CheckOnlineTime";

  // The clock is activated so Advance moves time for heartbeats and login times.
  ReferenceHostRestartTest() {
    host_.Kernel().Clock().Activate();
    host_.Kernel().SetResourcePath(ACTIVITY_SOURCE_DIR "/examples/resources");
  }

  void StartWithOnlinePrizes() {
    std::string error;
    ASSERT_TRUE(host_.Start(ACTIVITY_MODULE_LIBRARY, {}, error)) << error;
    PushOnlinePrizes();
  }

  // Activity 2 gets its parameter and then state 1 through the library's dispatcher module; a
  // freshly loaded library knows neither until they are pushed again.
  void PushOnlinePrizes() {
    auto* dispatcher = static_cast<IActivitySystem*>(host_.LibraryModule(kActivitySystemName));
    ASSERT_NE(dispatcher, nullptr);
    dispatcher->SetActivityParam(&host_.Kernel(), 2, "ActiveTime,10|5001", "1");
    dispatcher->SetActivityState(&host_.Kernel(), 2, 1, "1");
  }

  ReferenceHost host_;
};

TEST_F(ReferenceHostRestartTest, PlayersComeBackUnderNewIdsAndLogInToAFreshLibrary) {
  StartWithOnlinePrizes();
  HostKernel& kernel = host_.Kernel();
  std::string error;
  const ObjectId alice = host_.CreatePlayer("Alice", error);
  const ObjectId npc = host_.CreateNpc("Lottery", error);
  ASSERT_FALSE(alice.IsNull() || npc.IsNull()) << error;
  kernel.WriteProperty(alice, "Level", HostValue::Int(35));
  kernel.WriteProperty(npc, "TaskMenuTitle", HostValue::String("T94010"));
  // Capital 2000 in slot 0 and a toolbox capacity of 7 are held by the host's own services, and
  // the restart must carry them over to the new ids.
  host_.StandIns().capital.SetCapital(alice, 0, 2000);
  host_.StandIns().container.SetCapacity(host_.ToolBoxOf(alice), 7);
  host_.Login(alice);
  // The login has started the heartbeat in the old library.
  ASSERT_TRUE(kernel.FindHeartBeat(alice, kHeartBeat));
  // A runtime data value which the restart without keepData drops.
  kernel.AddData(alice, "Extra", VarTypeInt);
  // Time moves 60 seconds before the restart; the next advance moves it 60 more, so a login at the
  // restart gives LoginTime equal to now minus 60.
  kernel.Advance(60'000);

  ASSERT_TRUE(host_.Restart(false, error)) << error;
  ASSERT_TRUE(host_.Started());
  const ObjectId newAlice = host_.FindNamed("Alice");
  const ObjectId newNpc = host_.FindNamed("Lottery");
  EXPECT_NE(newAlice, alice);
  EXPECT_FALSE(kernel.Exists(alice));
  EXPECT_FALSE(kernel.FindHeartBeat(alice, kHeartBeat)) << "the old library's heartbeat is gone";
  EXPECT_FALSE(kernel.FindHeartBeat(newAlice, kHeartBeat))
      << "the series is not pushed again, so the entry starts no heartbeat";
  // Running time on after the restart must raise no fault, so nothing left over from the old
  // library is called.
  kernel.Advance(60'000);
  EXPECT_EQ(kernel.TakeFault(), "");

  EXPECT_EQ(kernel.QueryInt(newAlice, "Level"), 35) << "the host's player class is saved";
  EXPECT_EQ(kernel.QueryInt(newAlice, "LoginTime"), host_.NowSeconds() - 60)
      << "logged in again at the restart";
  EXPECT_STREQ(kernel.QueryString(newNpc, "TaskMenuTitle"), "") << "NPC properties are not saved";
  EXPECT_FALSE(kernel.FindData(newAlice, "Extra")) << "data values are dropped";
  EXPECT_TRUE(kernel.FindData(newAlice, "LotteryPropIDPlayerTemp"))
      << "the lottery's load handler ran for the new library";
  EXPECT_EQ(host_.StandIns().capital.GetCapital(&kernel, newAlice, 0), 2000);
  EXPECT_EQ(host_.StandIns().container.Capacity(host_.ToolBoxOf(newAlice)), 7);
  // The scene is looked up again by name, since it also comes back under a new id.
  EXPECT_EQ(kernel.Scene(), host_.FindNamed(ReferenceHost::kSceneName));

  // The activity pushed again and the player entering again: the new
  // library's heartbeat runs for the new id.
  PushOnlinePrizes();
  CVarList none;
  // Only after both the push and this command does the heartbeat exist for the new id.
  kernel.FireCommand(newAlice, 1005, newAlice, none);
  EXPECT_TRUE(kernel.FindHeartBeat(newAlice, kHeartBeat));
}

// With keepData the library's data value survives a restart; a second restart without it resets
// the value to 0.
TEST_F(ReferenceHostRestartTest, KeepDataKeepsRuntimeDataValues) {
  StartWithOnlinePrizes();
  HostKernel& kernel = host_.Kernel();
  std::string error;
  const ObjectId alice = host_.CreatePlayer("Alice", error);
  host_.Login(alice);
  ASSERT_TRUE(kernel.SetDataInt(alice, "LotteryPropIDPlayerTemp", 22203));
  ASSERT_TRUE(host_.Restart(true, error)) << error;
  EXPECT_EQ(kernel.QueryDataInt(host_.FindNamed("Alice"), "LotteryPropIDPlayerTemp"), 22203);
  ASSERT_TRUE(host_.Restart(false, error)) << error;
  EXPECT_EQ(kernel.QueryDataInt(host_.FindNamed("Alice"), "LotteryPropIDPlayerTemp"), 0);
}

TEST_F(ReferenceHostRestartTest, GiftAnswersOwedByTheOldLibraryAreDropped) {
  StartWithOnlinePrizes();
  HostKernel& kernel = host_.Kernel();
  kernel.SetTraceEnabled(true);
  std::string error;
  const ObjectId alice = host_.CreatePlayer("Alice", error);
  // The gift card lets the query from the OnLoad handler get an answer that is claimed.
  kernel.SetGiftCard(alice, {"10001", 1, 1});
  // The query's answer is owed when the server restarts.
  CVarList none;
  kernel.FireObjectEvent(alice, "OnLoad", alice, none);
  // The log length before the restart marks where the output to check begins.
  const std::size_t before = host_.Log().Output().size();
  ASSERT_TRUE(host_.Restart(false, error)) << error;
  // Delivering must not hand the old library's pending answer to the new one; no fault may follow.
  kernel.DeliverGiftAnswers();
  EXPECT_EQ(kernel.TakeFault(), "");
  // Only the answer to the new library's own query (at the login) comes;
  // its freshman activity is closed, so it claims nothing.
  const std::string output = host_.Log().Output().substr(before);
  const std::string closed = "FreshmanCard Close";
  const std::size_t first = output.find(closed);
  ASSERT_NE(first, std::string::npos) << output;
  // A second search from just past the first match makes sure only one answer came.
  EXPECT_EQ(output.find(closed, first + 1), std::string::npos) << output;
  EXPECT_EQ(output.find("getgift"), std::string::npos) << output;
}

// Restart on a host that was never started fails with this exact message.
TEST_F(ReferenceHostRestartTest, RestartNeedsAStartedHost) {
  std::string error;
  EXPECT_FALSE(host_.Restart(false, error));
  EXPECT_EQ(error, "restart needs a started host");
}

}  // namespace
