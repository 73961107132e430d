// The reference host's kernel as the library relies on it: class building
// and its refusals, records and their row limit, runtime data values,
// objects, heartbeats on the virtual clock, callbacks in registration order,
// watched properties, the bag stand-in, and faults of misbehaving callbacks.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host/EffectLog.h"
#include "Host/HostKernel.h"
#include "Host/SiblingStandIns.h"
#include "Host/VirtualClock.h"
#include "Utility/VarList.h"

extern "C" std::int64_t QvHost_CurrentTime();

namespace {

// A kernel with one class "player" (index 1) and one "ToolBox" (index 2).
class HostKernelTest : public ::testing::Test {
 protected:
  // log_ is declared before kernel_, so it is already constructed when the kernel takes it here.
  // The class indexes that AddClass hands back (1 and 2) are what
  // ClassBuildingRefusesWhatAnEngineRefuses passes as bare numbers.
  HostKernelTest() : kernel_(log_) {
    playerClass_ = kernel_.Objects().AddClass("player");
    toolBoxClass_ = kernel_.Objects().AddClass("ToolBox");
  }

  // Creates a top-level object with a null parent and then declares a wide-string "Name" on the
  // class. Every test adds its own class properties before calling this, and then reads them from
  // the returned object. The watched-property test depends on "Name" being wide: its refused
  // SetInt targets that property.
  ObjectId NewPlayer(const std::string& name) {
    const ObjectId player = kernel_.Objects().Create(playerClass_, kPlayerObject, name, ObjectId());
    kernel_.Objects().DeclareProperty(playerClass_, "Name", VarTypeWideStr, true);
    return player;
  }

  EffectLog log_;
  HostKernel kernel_;
  // Zero until the constructor stores the indexes AddClass returns.
  int playerClass_ = 0;
  int toolBoxClass_ = 0;
};

// The online-time store once wrote the handed time over the stored one, so
// a player's second session replaced the first, and a store in mid-session
// counted the session twice. It adds, and moves the login moment on by as
// much: the player's online time is the same before and after a store.
TEST_F(HostKernelTest, OnlineTimeStoreAddsInsteadOfReplacingEarlierSessions) {
  // One store: stored and loginTime seed the two properties, and handed is what SetInt64 passes
  // in. The last two fields are the expected results. For example, the first row is 0 stored,
  // login at 1000 and 600 handed, giving 600 stored and login at 1600. The login moment moves by
  // exactly what was added.
  struct Case {
    const char* name;
    int stored;
    int loginTime;
    std::int64_t handed;
    int storedAfter;
    int loginTimeAfter;
  };
  // The saturating row starts at kMax - 10 and adds 100. It expects kMax rather than a wrapped
  // negative value, and the login moment still moves from 0 to 100.
  constexpr int kMax = std::numeric_limits<int>::max();
  const std::vector<Case> cases = {
      {"first session", 0, 1000, 600, 600, 1600},
      {"second session adds to the first", 600, 90000, 300, 900, 90300},
      {"nothing since the last store", 900, 90300, 0, 900, 90300},
      {"a login moment ahead of the clock takes nothing", 900, 90300, -50, 900, 90300},
      {"a sum beyond the int range saturates", kMax - 10, 0, 100, kMax, 100},
  };
  // Both properties are plain ints; the adding behaviour is tested only through SetInt64 on
  // "ClientOnlineTime".
  kernel_.AddProperty(playerClass_, "LoginTime", VarTypeInt, true, "");
  kernel_.AddProperty(playerClass_, "ClientOnlineTime", VarTypeInt, true, "");
  const ObjectId player = NewPlayer("Alice");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both properties are reseeded before each store, so every row stands on its own. The rows
    // still chain in their values so they read like one player's sessions.
    kernel_.SetInt(player, "ClientOnlineTime", c.stored);
    kernel_.SetInt(player, "LoginTime", c.loginTime);
    // The -50 row expects true with nothing changed: a negative amount is accepted but adds
    // nothing and does not move the login moment.
    EXPECT_TRUE(kernel_.SetInt64(player, "ClientOnlineTime", c.handed));
    EXPECT_EQ(kernel_.QueryInt(player, "ClientOnlineTime"), c.storedAfter);
    EXPECT_EQ(kernel_.QueryInt(player, "LoginTime"), c.loginTimeAfter);
  }
  // SetInt writes, as for every other property.
  EXPECT_TRUE(kernel_.SetInt(player, "ClientOnlineTime", 5));
  EXPECT_EQ(kernel_.QueryInt(player, "ClientOnlineTime"), 5);
}

TEST_F(HostKernelTest, ClassBuildingRefusesWhatAnEngineRefuses) {
  struct Step {
    const char* what;
    std::function<bool(HostKernel&)> declare;
    bool accepted;
  };
  // The steps run in order and later ones depend on earlier ones. The duplicates need the first
  // "Level" and "Prizes". "record named like a property" needs "Level". The column steps need
  // "Prizes" with its 2 columns, so only column indexes 0 and 1 are valid. Class 1 is "player" and
  // class 2 is "ToolBox".
  const std::vector<Step> steps = {
      {"int property", [](HostKernel& k) { return k.AddProperty(1, "Level", 2, false, ""); }, true},
      {"duplicate property", [](HostKernel& k) { return k.AddProperty(1, "Level", 2, true, ""); }, false},
      {"duplicate through the visible form",
       [](HostKernel& k) { return k.AddVisibleProperty(1, "Level", 2, "", true, false, false, ""); }, false},
      {"type 0 (unknown type name)", [](HostKernel& k) { return k.AddProperty(1, "Odd", 0, false, ""); }, false},
      {"type 9", [](HostKernel& k) { return k.AddProperty(1, "Odd", 9, false, ""); }, false},
      {"bool type", [](HostKernel& k) { return k.AddProperty(1, "Flag", 1, false, ""); }, true},
      {"int64 type", [](HostKernel& k) { return k.AddProperty(1, "Big", 8, false, ""); }, true},
      {"unknown class 0", [](HostKernel& k) { return k.AddProperty(0, "X", 2, false, ""); }, false},
      {"unknown class 99", [](HostKernel& k) { return k.AddProperty(99, "X", 2, false, ""); }, false},
      {"null name", [](HostKernel& k) { return k.AddProperty(1, nullptr, 2, false, ""); }, false},
      {"empty name", [](HostKernel& k) { return k.AddProperty(1, "", 2, false, ""); }, false},
      {"stored as column", [](HostKernel& k) { return k.AddStoredProperty(1, "Col", 2, 2, ""); }, true},
      {"stored in xml", [](HostKernel& k) { return k.AddStoredProperty(1, "Xml", 2, 3, ""); }, true},
      {"stored in mode 1", [](HostKernel& k) { return k.AddStoredProperty(1, "Mode1", 2, 1, ""); }, false},
      {"stored visible", [](HostKernel& k) {
         return k.AddStoredVisibleProperty(1, "Seen", 4, "", true, true, 2, "");
       }, true},
      {"record", [](HostKernel& k) { return k.AddRecord(1, "Prizes", 2, 10, true); }, true},
      {"duplicate record", [](HostKernel& k) { return k.AddRecord(1, "Prizes", 3, 5, false); }, false},
      {"record named like a property", [](HostKernel& k) { return k.AddRecord(1, "Level", 1, 1, false); }, false},
      {"property named like a record", [](HostKernel& k) { return k.AddProperty(1, "Prizes", 2, false, ""); }, false},
      {"record of 0 columns", [](HostKernel& k) { return k.AddRecord(1, "NoCols", 0, 5, false); }, false},
      {"record of negative rows", [](HostKernel& k) { return k.AddRecord(1, "NoRows", 1, -1, false); }, false},
      {"record too wide", [](HostKernel& k) { return k.AddRecord(1, "Wide", 100000, 1, false); }, false},
      {"stored record", [](HostKernel& k) { return k.AddStoredRecord(1, "Kept", 1, 1, 2); }, true},
      {"stored record in mode 0", [](HostKernel& k) { return k.AddStoredRecord(1, "Lost", 1, 1, 0); }, false},
      {"column 0 int", [](HostKernel& k) { return k.SetRecordColType(1, "Prizes", 0, 2); }, true},
      {"column 1 wide", [](HostKernel& k) { return k.SetRecordColType(1, "Prizes", 1, 5); }, true},
      {"column set again", [](HostKernel& k) { return k.SetRecordColType(1, "Prizes", 1, 4); }, true},
      {"column 2 of 2", [](HostKernel& k) { return k.SetRecordColType(1, "Prizes", 2, 2); }, false},
      {"column -1", [](HostKernel& k) { return k.SetRecordColType(1, "Prizes", -1, 2); }, false},
      {"column type 0", [](HostKernel& k) { return k.SetRecordColType(1, "Prizes", 0, 0); }, false},
      {"column of unknown record", [](HostKernel& k) { return k.SetRecordColType(1, "Nope", 0, 2); }, false},
      {"column of other class", [](HostKernel& k) { return k.SetRecordColType(2, "Prizes", 0, 2); }, false},
      {"visible record", [](HostKernel& k) { return k.SetRecordVisible(1, "Prizes", "Prizes"); }, true},
      {"visible unknown record", [](HostKernel& k) { return k.SetRecordVisible(1, "Nope", "Nope"); }, false},
  };
  // A mismatch reports the step's label through SCOPED_TRACE; the loop does not stop at the first
  // failure.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.declare(kernel_), step.accepted);
  }
  // The player is created after all the declarations so it carries the accepted properties and
  // records.
  const ObjectId player = NewPlayer("Alice");
  EXPECT_EQ(kernel_.GetPropertyType(player, "Level"), 2);
  EXPECT_EQ(kernel_.GetPropertyType(player, "Seen"), 4);
  // "Odd" was refused under types 0 and 9, so it never exists, and asking a missing property's
  // type gives 0.
  EXPECT_EQ(kernel_.GetPropertyType(player, "Odd"), 0);
  // Column 1 of "Prizes" was set to 5 and then to 4. The later setting replaces the earlier one.
  EXPECT_EQ(kernel_.GetRecordColType(player, "Prizes", 1), 4);
}

TEST_F(HostKernelTest, RecordsHoldTypedColumnsUpToTheirRowLimit) {
  // Declares 3 columns and a limit of 2 rows; the record starts with no rows.
  ASSERT_TRUE(kernel_.AddRecord(playerClass_, "Rec", 3, 2, false));
  ASSERT_TRUE(kernel_.SetRecordColType(playerClass_, "Rec", 0, VarTypeInt));
  ASSERT_TRUE(kernel_.SetRecordColType(playerClass_, "Rec", 1, VarTypeString));
  ASSERT_TRUE(kernel_.SetRecordColType(playerClass_, "Rec", 2, VarTypeFloat));
  const ObjectId player = NewPlayer("Alice");

  EXPECT_EQ(kernel_.GetRecordRows(player, "Rec"), 0);
  // Row -1 means append. The first append returns index 0.
  EXPECT_EQ(kernel_.AddRecordRow(player, "Rec", -1), 0);
  // Inserting at row 0 also returns 0 and pushes the earlier row down, filling both rows.
  EXPECT_EQ(kernel_.AddRecordRow(player, "Rec", 0), 0) << "inserting before row 0";
  // With both rows used, any add returns -1 instead of an index.
  EXPECT_EQ(kernel_.AddRecordRow(player, "Rec", -1), -1) << "the record is full";
  EXPECT_EQ(kernel_.GetRecordRows(player, "Rec"), 2);

  struct Write {
    const char* what;
    std::function<bool()> write;
    bool accepted;
  };
  // Writes are checked against the declared column type, and the row and column must be inside
  // 0..rows-1 and 0..columns-1. With 2 rows and 3 columns, row 2 and column 3 fall outside.
  const std::vector<Write> writes = {
      {"int into int column", [&] { return kernel_.SetRecordInt(player, "Rec", 1, 0, 7); }, true},
      {"int into string column", [&] { return kernel_.SetRecordInt(player, "Rec", 1, 1, 7); }, false},
      {"string into string column", [&] { return kernel_.SetRecordString(player, "Rec", 1, 1, "x"); }, true},
      {"float into float column", [&] { return kernel_.SetRecordFloat(player, "Rec", 1, 2, 1.5f); }, true},
      {"wide into float column", [&] { return kernel_.SetRecordWideStr(player, "Rec", 1, 2, u"x"); }, false},
      {"row 2 of 2", [&] { return kernel_.SetRecordInt(player, "Rec", 2, 0, 7); }, false},
      {"column 3 of 3", [&] { return kernel_.SetRecordInt(player, "Rec", 0, 3, 7); }, false},
      {"unknown record", [&] { return kernel_.SetRecordInt(player, "Nope", 0, 0, 7); }, false},
      {"null text", [&] { return kernel_.SetRecordString(player, "Rec", 0, 1, nullptr); }, false},
  };
  for (const Write& write : writes) {
    SCOPED_TRACE(write.what);
    EXPECT_EQ(write.write(), write.accepted);
  }
  // Only row 1, column 0 received an int. Row 0 still reads the default 0.
  EXPECT_EQ(kernel_.QueryRecordInt(player, "Rec", 1, 0), 7);
  EXPECT_EQ(kernel_.QueryRecordInt(player, "Rec", 0, 0), 0);
  // A cell of another type, a row past the end, a column past the end and an unknown record all
  // read as zero here rather than failing.
  EXPECT_EQ(kernel_.QueryRecordInt(player, "Rec", 1, 1), 0) << "a string cell reads as 0";
  EXPECT_EQ(kernel_.QueryRecordInt(player, "Rec", 5, 0), 0);
  EXPECT_EQ(kernel_.GetRecordColType(player, "Rec", 3), 0);
  EXPECT_EQ(kernel_.GetRecordRows(player, "Nope"), 0);
  // Row 5 is past the current two rows, so the insertion is refused with -1 even though the index
  // is not -1.
  EXPECT_EQ(kernel_.AddRecordRow(player, "Rec", 5), -1);

  // Clearing empties the rows but keeps the record's columns and limit, so the next append is at
  // index 0 again.
  EXPECT_TRUE(kernel_.ClearRecord(player, "Rec"));
  EXPECT_EQ(kernel_.GetRecordRows(player, "Rec"), 0);
  EXPECT_EQ(kernel_.AddRecordRow(player, "Rec", -1), 0) << "room again after clearing";
  EXPECT_FALSE(kernel_.ClearRecord(player, "Nope"));
}

TEST_F(HostKernelTest, PropertiesAndDataValuesKeepTheirTypes) {
  kernel_.AddProperty(playerClass_, "Level", VarTypeInt, false, "");
  kernel_.AddProperty(playerClass_, "Big", VarTypeInt64, false, "");
  kernel_.AddProperty(playerClass_, "Rate", VarTypeFloat, false, "");
  kernel_.AddProperty(playerClass_, "Title", VarTypeString, false, "");
  const ObjectId player = NewPlayer("Alice");

  EXPECT_TRUE(kernel_.SetInt(player, "Level", 12));
  EXPECT_EQ(kernel_.QueryInt(player, "Level"), 12);
  // 2^32 + 5 is 4294967301, and its low 32 bits are 5, which is the value read back on the next
  // line.
  EXPECT_TRUE(kernel_.SetInt64(player, "Level", (std::int64_t{1} << 32) + 5))
      << "an int property takes an int64 cut to 32 bits";
  EXPECT_EQ(kernel_.QueryInt(player, "Level"), 5);
  EXPECT_TRUE(kernel_.SetInt64(player, "Big", std::int64_t{1} << 40));
  // No conversion is made between numeric kinds: an int is refused by a float property. "Missing"
  // and the unknown object ObjectId{999, 1} are refused as well.
  EXPECT_FALSE(kernel_.SetInt(player, "Rate", 1)) << "no int into a float";
  EXPECT_FALSE(kernel_.SetInt(player, "Missing", 1));
  EXPECT_FALSE(kernel_.SetInt(ObjectId{999, 1}, "Level", 1));
  EXPECT_EQ(kernel_.QueryInt(ObjectId{999, 1}, "Level"), 0);
  // The typed queries never fail. A wrong type, a missing property or an unknown object gives an
  // empty string, 0, 0.0f or a null id.
  EXPECT_STREQ(kernel_.QueryString(player, "Title"), "");
  EXPECT_STREQ(kernel_.QueryString(player, "Level"), "");
  EXPECT_EQ(WideString(kernel_.QueryWideStr(player, "Missing")), u"");
  EXPECT_EQ(kernel_.QueryFloat(player, "Rate"), 0.0f);
  EXPECT_TRUE(kernel_.QueryObject(player, "Level").IsNull());

  // Data values are per object and exist only between AddData and RemoveData. Setting one before
  // it is added fails, adding one twice fails, and type 0 is refused.
  EXPECT_FALSE(kernel_.FindData(player, "Temp"));
  EXPECT_FALSE(kernel_.SetDataInt(player, "Temp", 3)) << "data values are added first";
  EXPECT_TRUE(kernel_.AddData(player, "Temp", VarTypeInt));
  EXPECT_FALSE(kernel_.AddData(player, "Temp", VarTypeInt)) << "no second one";
  EXPECT_FALSE(kernel_.AddData(player, "Other", 0));
  // A freshly added value reads 0, and after removal the query falls back to 0 as well.
  EXPECT_EQ(kernel_.QueryDataInt(player, "Temp"), 0);
  EXPECT_TRUE(kernel_.SetDataInt(player, "Temp", 3));
  EXPECT_EQ(kernel_.QueryDataInt(player, "Temp"), 3);
  EXPECT_TRUE(kernel_.RemoveData(player, "Temp"));
  EXPECT_FALSE(kernel_.FindData(player, "Temp"));
  EXPECT_EQ(kernel_.QueryDataInt(player, "Temp"), 0);
}

TEST_F(HostKernelTest, ObjectsHaveParentsChildrenAndIdsThatAreNeverReused) {
  const ObjectId alice = NewPlayer("Alice");
  // The name is written into the "Name" property before FindPlayer is tried further down.
  kernel_.WriteProperty(alice, "Name", HostValue::Wide(u"Alice"));
  const ObjectId box =
      kernel_.Objects().Create(toolBoxClass_, kContainerObject, "Alice.ToolBox", alice);
  // GetChildByName matches this childName field, "ToolBox", not the creation name "Alice.ToolBox",
  // which is why it is set by hand.
  kernel_.Objects().Find(box)->childName = u"ToolBox";

  // The lookups return through this out-parameter and set it to a null id when nothing matches, so
  // each null check is a real result.
  ObjectId found;
  kernel_.GetChildByName(found, alice, u"ToolBox");
  EXPECT_EQ(found, box);
  kernel_.GetChildByName(found, alice, u"Bag");
  EXPECT_TRUE(found.IsNull());
  kernel_.GetParent(found, box);
  EXPECT_EQ(found, alice);
  kernel_.GetParent(found, alice);
  EXPECT_TRUE(found.IsNull());
  kernel_.FindPlayer(found, u"Alice");
  EXPECT_EQ(found, alice);
  kernel_.FindPlayer(found, u"Bob");
  EXPECT_TRUE(found.IsNull());
  EXPECT_EQ(kernel_.GetObjectType(alice), 2);
  EXPECT_EQ(kernel_.GetObjectType(box), kContainerObject);

  ObjectId item;
  // The item gets Alice as its owner. An item number of 0 or an unknown owner leaves the out-id
  // naming no existing object.
  kernel_.CreateItem(item, alice, 5001, 0);
  EXPECT_TRUE(kernel_.Exists(item));
  ObjectId noItem;
  kernel_.CreateItem(noItem, alice, 0, 0);
  EXPECT_FALSE(kernel_.Exists(noItem)) << "there is no item 0";
  kernel_.CreateItem(noItem, ObjectId{999, 1}, 5001, 0);
  EXPECT_FALSE(kernel_.Exists(noItem)) << "no owner";

  // Destroying a parent also removes its children, and destroying an id that is already gone
  // returns false.
  EXPECT_TRUE(kernel_.DestroyObject(alice));
  EXPECT_FALSE(kernel_.Exists(alice));
  EXPECT_FALSE(kernel_.Exists(box)) << "children go with their parent";
  EXPECT_FALSE(kernel_.DestroyObject(alice));
  // Bob must get an id different from all three destroyed objects, so freed ids are not handed out
  // again.
  const ObjectId bob = NewPlayer("Bob");
  EXPECT_NE(bob, alice);
  EXPECT_NE(bob, box);
  EXPECT_NE(bob, item);
}

// What the heartbeat functions of the next test saw.
struct Beat {
  // The heartbeat's name, the virtual clock's milliseconds at the call, and the seconds reported
  // through QvHost_CurrentTime.
  std::string name;
  std::int64_t ms;
  std::int64_t seamSeconds;
};
// Heartbeat functions receive only the kernel and the object, so they report through these
// globals. Each test points them at its own vector and kernel before advancing, and resets beats
// afterwards.
std::vector<Beat>* beats = nullptr;
HostKernel* beatKernel = nullptr;

// Reads both clocks at the moment of the beat, so a test can check that the two agree.
void Record(const char* name) {
  beats->push_back({name, beatKernel->Clock().NowMs(), QvHost_CurrentTime()});
}
int BeatA(IKernel*, const ObjectId&) {
  Record("A");
  return 1;
}
int BeatB(IKernel*, const ObjectId&) {
  Record("B");
  return 1;
}
// Runs twice, then removes itself.
int BeatOnce(IKernel* kernel, const ObjectId& self) {
  Record("C");
  if (beats->size() >= 2) kernel->RemoveHeartBeat(self, "C");
  return 1;
}

TEST_F(HostKernelTest, HeartbeatsRunInTimeOrderAtTheirOwnMoments) {
  std::vector<Beat> seen;
  beats = &seen;
  beatKernel = &kernel_;
  // While the clock is active, the test expects QvHost_CurrentTime to follow it; it is deactivated
  // at the end.
  kernel_.Clock().Activate();
  const ObjectId alice = NewPlayer("Alice");
  const ObjectId bob = NewPlayer("Bob");
  // Redeclaring a name with the same function succeeds. Redeclaring it with a different function
  // fails and leaves the first function in place.
  ASSERT_TRUE(kernel_.DeclareHeartBeat("A", BeatA));
  ASSERT_TRUE(kernel_.DeclareHeartBeat("B", BeatB));
  ASSERT_TRUE(kernel_.DeclareHeartBeat("A", BeatA)) << "the same declaration again";
  EXPECT_FALSE(kernel_.DeclareHeartBeat("A", BeatB)) << "another function under a taken name";
  EXPECT_EQ(kernel_.DeclaredHeartBeat("A"), &BeatA) << "the first declaration stands";
  EXPECT_EQ(kernel_.DeclaredHeartBeat("Undeclared"), nullptr);
  // AddHeartBeat needs a declared name and an interval above zero, and refuses a second start of
  // the same name on the same object.
  EXPECT_FALSE(kernel_.AddHeartBeat(alice, "Undeclared", 1000));
  EXPECT_FALSE(kernel_.AddHeartBeat(alice, "A", 0));
  ASSERT_TRUE(kernel_.AddHeartBeat(alice, "A", 3000));
  ASSERT_TRUE(kernel_.AddHeartBeat(bob, "B", 2000));
  EXPECT_FALSE(kernel_.AddHeartBeat(alice, "A", 1000)) << "already running";
  EXPECT_TRUE(kernel_.FindHeartBeat(alice, "A"));
  EXPECT_FALSE(kernel_.FindHeartBeat(bob, "A"));

  const std::int64_t start = kernel_.Clock().NowMs();
  // A runs every 3000 ms and B every 2000 ms. Over 7000 ms that gives B at 2000 and 4000 and A at
  // 3000, with both due at 6000. The expected list puts A ahead of B at 6000.
  kernel_.Advance(7000);
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"B", 2000}, {"A", 3000}, {"B", 4000}, {"A", 6000}, {"B", 6000}};
  ASSERT_EQ(seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].name, expected[i].first);
    EXPECT_EQ(seen[i].ms - start, expected[i].second);
    // The seconds are the beat's absolute milliseconds divided by 1000 using integer division, not
    // the offset from start.
    EXPECT_EQ(seen[i].seamSeconds, (start + expected[i].second) / 1000)
        << "the library's clock seam reads the beat's moment";
  }
  EXPECT_EQ(kernel_.Clock().NowMs() - start, 7000);

  // The next beats stay in phase; a removed heartbeat never runs again.
  seen.clear();
  // A second removal of the same heartbeat returns false.
  EXPECT_TRUE(kernel_.RemoveHeartBeat(alice, "A"));
  EXPECT_FALSE(kernel_.RemoveHeartBeat(alice, "A"));
  // B, still running, last beat at 6000 and next beats at 8000 within this 1000 ms step. Its phase
  // continues across separate Advance calls.
  kernel_.Advance(1000);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].ms - start, 8000);

  // A heartbeat that removes itself while it runs.
  seen.clear();
  EXPECT_TRUE(kernel_.RemoveHeartBeat(bob, "B"));
  ASSERT_TRUE(kernel_.DeclareHeartBeat("C", BeatOnce));
  // At 500 ms intervals, 10000 ms would give twenty runs. Only two are expected because the
  // callback removes itself on its second run, even while it is running.
  ASSERT_TRUE(kernel_.AddHeartBeat(bob, "C", 500));
  kernel_.Advance(10000);
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(kernel_.FindHeartBeat(bob, "C"));

  // Heartbeats of destroyed objects are gone.
  seen.clear();
  ASSERT_TRUE(kernel_.AddHeartBeat(bob, "B", 1000));
  // Bob's new heartbeat is dropped with the object, and nothing fires afterwards.
  kernel_.DestroyObject(bob);
  kernel_.Advance(5000);
  EXPECT_TRUE(seen.empty());

  // Only successful adds and removals appear in the log. The refused declarations and adds leave
  // no line, and the removal caused by destroying Bob logs nothing after the last add.
  const std::vector<std::string> expectedLines = {
      "heartbeat+ Alice \"A\" 3000", "heartbeat+ Bob \"B\" 2000", "heartbeat- Alice \"A\"",
      "heartbeat- Bob \"B\"",       "heartbeat+ Bob \"C\" 500",  "heartbeat- Bob \"C\"",
      "heartbeat+ Bob \"B\" 1000"};
  // Joins the expected lines, each ending in a newline, into the log's text.
  EXPECT_EQ(log_.Output(), [&] {
    std::string text;
    for (const std::string& line : expectedLines) text += line + "\n";
    return text;
  }());
  kernel_.Clock().Deactivate();
  beats = nullptr;
}

// Setting the clock far ahead once made the next advance run every beat the
// jump passed over (about 26 million for 600 days at 2 s), until the host gave
// up with a fault. Pending heartbeats now keep their distance to the clock.
TEST_F(HostKernelTest, ClockJumpsDoNotReplayTheHeartbeatsJumpedOver) {
  std::vector<Beat> seen;
  beats = &seen;
  beatKernel = &kernel_;
  const ObjectId alice = NewPlayer("Alice");
  ASSERT_TRUE(kernel_.DeclareHeartBeat("A", BeatA));
  // The clock is not activated here; this test reads only the kernel's clock.
  ASSERT_TRUE(kernel_.AddHeartBeat(alice, "A", 2000));
  // After 500 ms the next beat is 1500 ms away; every jump below must keep that distance.
  kernel_.Advance(500);
  constexpr std::int64_t kDayMs = 86'400'000;
  const std::int64_t start = kernel_.Clock().NowMs();
  struct Case {
    const char* what;
    std::int64_t targetMs;
  };
  // The cases run in sequence, each jumping from wherever the previous one left the clock,
  // including both ends of the int64 range.
  const Case cases[] = {{"600 days ahead", start + 600 * kDayMs},
                        {"ten days back", start - 10 * kDayMs},
                        {"beyond any calendar", std::numeric_limits<std::int64_t>::max()},
                        {"and back from there", std::numeric_limits<std::int64_t>::min()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seen.clear();
    // The start of the window is read back from the clock rather than taken from targetMs, so the
    // check measures from where the clock actually stands.
    kernel_.SetTimeMs(c.targetMs);
    const std::int64_t jumped = kernel_.Clock().NowMs();
    kernel_.Advance(2000);
    ASSERT_EQ(seen.size(), 1u) << "one beat an interval, as before the jump";
    // Advancing 2000 ms after a jump gives one beat, 1500 ms in, as before the jump.
    EXPECT_EQ(seen[0].ms - jumped, 1500) << "the beat keeps its phase";
  }

  // A local time that does not exist leaves clock and heartbeats alone.
  seen.clear();
  const std::int64_t before = kernel_.Clock().NowMs();
  // 2011 is not a leap year, so 29 February is refused, and the clock must not move.
  EXPECT_FALSE(kernel_.SetLocalTime({2011, 2, 29, 0, 0, 0}));
  EXPECT_EQ(kernel_.Clock().NowMs(), before);
  ASSERT_TRUE(kernel_.SetLocalTime({2030, 1, 1, 0, 0, 0}));
  kernel_.Advance(2000);
  ASSERT_EQ(seen.size(), 1u);
  // The beat is 1500 ms into the 2000 ms advance, so it lands 500 ms before the clock's final
  // reading.
  EXPECT_EQ(seen[0].ms - kernel_.Clock().NowMs(), -500);
  beats = nullptr;
}

// Calls of the callbacks of the next tests, in order.
std::vector<std::string>* calls = nullptr;

// Writes the idents of self and sender and the first argument. In the cases, a null sender shows
// as 0 and an empty argument list reads 0.
int First(IKernel*, const ObjectId& self, const ObjectId& sender, const IVarList& args) {
  calls->push_back("first " + std::to_string(self.ident) + " " + std::to_string(sender.ident) +
                   " " + std::to_string(args.GetInt(0)));
  return 1;
}
int Second(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) {
  calls->push_back("second");
  return 1;
}
// Registers Second while it runs: the registration counts from the next event.
int Registering(IKernel* kernel, const ObjectId&, const ObjectId&, const IVarList&) {
  calls->push_back("registering");
  kernel->AddClassCallback("player", "OnLoad", Second, 0);
  return 1;
}
int Throwing(IKernel*, const ObjectId&, const ObjectId&, const IVarList&) {
  calls->push_back("throwing");
  throw std::runtime_error("broken");
}
// Fires its own event again: endless without the kernel's depth limit.
int Recursing(IKernel* kernel, const ObjectId& self, const ObjectId&, const IVarList& args) {
  static_cast<HostKernel*>(kernel)->FireObjectEvent(self, "Again", self, args);
  return 1;
}

TEST_F(HostKernelTest, EventsReachTheirCallbacksInRegistrationOrder) {
  std::vector<std::string> seen;
  calls = &seen;
  const ObjectId alice = NewPlayer("Alice");
  // First is registered with 5 and Registering with 1, yet First runs first. The order follows
  // registration, not that number.
  ASSERT_TRUE(kernel_.AddClassCallback("player", "OnLoad", First, 5));
  ASSERT_TRUE(kernel_.AddClassCallback("player", "OnLoad", Registering, 1));
  ASSERT_TRUE(kernel_.AddClassCallback("player", "OnEntry", Second, 3));
  ASSERT_TRUE(kernel_.AddCommandCallback("player", 1005, First, 3));
  ASSERT_TRUE(kernel_.AddCustomCallback(84210, First, 3));
  // A null callback or a null class name is refused.
  EXPECT_FALSE(kernel_.AddClassCallback("player", "OnLoad", nullptr, 3));
  EXPECT_FALSE(kernel_.AddClassCallback(nullptr, "OnLoad", First, 3));

  struct Case {
    const char* what;
    std::function<void()> fire;
    std::vector<std::string> calls;
  };
  // The expected strings are built from Alice's real ident rather than a fixed number.
  const std::string a = std::to_string(alice.ident);
  const std::vector<Case> cases = {
      {"OnLoad", [&] { CVarList args; args.AddInt(7); kernel_.FireObjectEvent(alice, "OnLoad", alice, args); },
       {"first " + a + " " + a + " 7", "registering"}},
      {"OnLoad again, with the callback registered meanwhile",
       [&] { CVarList args; kernel_.FireObjectEvent(alice, "OnLoad", ObjectId(), args); },
       {"first " + a + " 0 0", "registering", "second"}},
      {"numbered event", [&] { CVarList args; args.AddInt(9); kernel_.FireCommand(alice, 1005, alice, args); },
       {"first " + a + " " + a + " 9"}},
      {"numbered event nobody registered", [&] { CVarList args; kernel_.FireCommand(alice, 1006, alice, args); },
       {}},
      {"client message", [&] { CVarList args; args.AddInt(84210); kernel_.FireCustom(alice, args); },
       {"first " + a + " " + a + " 84210"}},
      {"client message of another number", [&] { CVarList args; args.AddInt(84211); kernel_.FireCustom(alice, args); },
       {}},
      {"event of another class", [&] { CVarList args; kernel_.FireClassEvent("ToolBox", "OnLoad", alice, alice, args); },
       {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    seen.clear();
    test.fire();
    EXPECT_EQ(seen, test.calls);
    // A fault would stay pending until taken, so checking after every case keeps a fault tied to
    // the event that caused it.
    EXPECT_EQ(kernel_.TakeFault(), "");
  }
  calls = nullptr;
}

TEST_F(HostKernelTest, MisbehavingCallbacksBecomeFaultsNotCrashes) {
  std::vector<std::string> seen;
  calls = &seen;
  const ObjectId alice = NewPlayer("Alice");
  // Throwing is registered before Second on the same event, so the test can see that dispatch
  // carries on past the exception.
  kernel_.AddClassCallback("player", "OnLoad", Throwing, 0);
  kernel_.AddClassCallback("player", "OnLoad", Second, 0);
  kernel_.AddClassCallback("player", "Again", Recursing, 0);
  CVarList args;
  kernel_.FireObjectEvent(alice, "OnLoad", alice, args);
  EXPECT_EQ(seen, (std::vector<std::string>{"throwing", "second"}))
      << "the callbacks after a throwing one still run";
  // The fault text carries the exception's message. Once taken, the fault is cleared.
  EXPECT_NE(kernel_.TakeFault().find("threw: broken"), std::string::npos);
  EXPECT_EQ(kernel_.TakeFault(), "") << "a fault is reported once";

  kernel_.FireObjectEvent(alice, "Again", alice, args);
  // The endless nesting ends in a fault that names the depth limit, not in a stack overflow.
  EXPECT_NE(kernel_.TakeFault().find("nested deeper than"), std::string::npos);
  calls = nullptr;
}

std::vector<std::string>* changes = nullptr;
// Records the value it sees and then writes the same value back. Each case expects exactly one
// entry from it, so the nested write does not call it again.
int Watcher(IKernel* kernel, const ObjectId& object, const char* property) {
  changes->push_back(std::string(property) + "=" + std::to_string(kernel->QueryInt(object, property)));
  // Writing the watched property again does not call back again.
  kernel->SetInt(object, property, kernel->QueryInt(object, property));
  return 1;
}
int OtherWatcher(IKernel*, const ObjectId&, const char* property) {
  changes->push_back(std::string("other ") + property);
  return 1;
}

TEST_F(HostKernelTest, WatchedPropertiesCallBackOnEveryWrite) {
  std::vector<std::string> seen;
  changes = &seen;
  // The watching system used below is reached through standIns, which must be registered with the
  // kernel first.
  SiblingStandIns standIns(kernel_);
  ASSERT_TRUE(standIns.Register(kernel_, {}, false));
  kernel_.AddProperty(playerClass_, "TotalOnlineDays", VarTypeInt, false, "");
  kernel_.AddProperty(playerClass_, "Level", VarTypeInt, false, "");
  const ObjectId alice = NewPlayer("Alice");
  const ObjectId bob = NewPlayer("Bob");
  ICriticalManagerSystem& critical = standIns.critical;

  // A callback name can be taken only once, even by another function. Watching needs a registered
  // callback name and a declared property.
  ASSERT_TRUE(critical.AddCriticalCallback(&kernel_, Watcher, "Watcher"));
  ASSERT_TRUE(critical.AddCriticalCallback(&kernel_, OtherWatcher, "Other"));
  EXPECT_FALSE(critical.AddCriticalCallback(&kernel_, OtherWatcher, "Watcher"));
  EXPECT_FALSE(critical.WatchProperty(&kernel_, alice, "TotalOnlineDays", "Unknown"));
  EXPECT_FALSE(critical.WatchProperty(&kernel_, alice, "Undeclared", "Watcher"));
  ASSERT_TRUE(critical.WatchProperty(&kernel_, alice, "TotalOnlineDays", "Watcher"));
  // The second identical watch is accepted, but the cases still expect one call per write, not
  // two.
  ASSERT_TRUE(critical.WatchProperty(&kernel_, alice, "TotalOnlineDays", "Watcher"))
      << "watching twice is accepted";
  ASSERT_TRUE(critical.WatchProperty(&kernel_, alice, "TotalOnlineDays", "Other"));

  struct Case {
    const char* what;
    std::function<void()> write;
    std::vector<std::string> changes;
  };
  // Every accepted write to the watched property calls back, even an unchanged value and host-side
  // WriteProperty. The callbacks run in the order they were watched. Another property, another
  // player, or a refused SetInt into the wide "Name" gives nothing.
  const std::vector<Case> cases = {
      {"library write", [&] { kernel_.SetInt(alice, "TotalOnlineDays", 3); },
       {"TotalOnlineDays=3", "other TotalOnlineDays"}},
      {"same value again", [&] { kernel_.SetInt(alice, "TotalOnlineDays", 3); },
       {"TotalOnlineDays=3", "other TotalOnlineDays"}},
      {"int64 write", [&] { kernel_.SetInt64(alice, "TotalOnlineDays", 4); },
       {"TotalOnlineDays=4", "other TotalOnlineDays"}},
      {"host write", [&] { kernel_.WriteProperty(alice, "TotalOnlineDays", HostValue::Int(5)); },
       {"TotalOnlineDays=5", "other TotalOnlineDays"}},
      {"another property", [&] { kernel_.SetInt(alice, "Level", 5); }, {}},
      {"another player", [&] { kernel_.SetInt(bob, "TotalOnlineDays", 5); }, {}},
      {"refused write", [&] { kernel_.SetInt(alice, "Name", 5); }, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    seen.clear();
    test.write();
    EXPECT_EQ(seen, test.changes);
  }
  changes = nullptr;
}

TEST_F(HostKernelTest, TheBagHoldsItsCapacityAndFiresItsEvents) {
  std::vector<std::string> seen;
  calls = &seen;
  SiblingStandIns standIns(kernel_);
  ASSERT_TRUE(standIns.Register(kernel_, {}, false));
  const ObjectId alice = NewPlayer("Alice");
  const ObjectId box =
      kernel_.Objects().Create(toolBoxClass_, kContainerObject, "Alice.ToolBox", alice);
  ContainerBaseStandIn& bag = standIns.container;
  // A capacity of 2 allows first and second; third is refused while both are inside.
  bag.SetCapacity(box, 2);
  // Second counts every add and remove event on "ToolBox" objects.
  kernel_.AddClassCallback("ToolBox", "OnAfterAdd", Second, 0);
  kernel_.AddClassCallback("ToolBox", "OnRemove", Second, 0);

  ObjectId first;
  ObjectId second;
  ObjectId third;
  kernel_.CreateItem(first, alice, 30001, 0);
  kernel_.CreateItem(second, alice, 30001, 0);
  kernel_.CreateItem(third, alice, 5001, 0);
  EXPECT_EQ(bag.CanPlaceItem(&kernel_, box, first, 0), 1);
  EXPECT_EQ(bag.PlaceItem(&kernel_, box, first, 0, 0), 1);
  EXPECT_EQ(bag.PlaceItem(&kernel_, box, first, 0, 0), 0) << "already inside";
  EXPECT_EQ(bag.PlaceItem(&kernel_, box, second, 0, 0), 1);
  EXPECT_EQ(bag.CanPlaceItem(&kernel_, box, third, 0), 0) << "full";
  EXPECT_EQ(bag.PlaceItem(&kernel_, box, third, 0, 0), 0);
  EXPECT_EQ(bag.PlaceItem(&kernel_, alice, third, 0, 0), 0) << "a player is no container";
  EXPECT_EQ(bag.CountItems(&kernel_, box, 30001), 2);
  // Asking for 5 removes only the 2 held and returns that count; the next call finds none and
  // returns 0.
  EXPECT_EQ(bag.RemoveItem(&kernel_, box, 30001, 5), 2);
  EXPECT_EQ(bag.RemoveItem(&kernel_, box, 30001, 1), 0);
  EXPECT_FALSE(kernel_.Exists(first)) << "removed items are gone";
  // GiveItems ignores the capacity, so the box holds 3 with a limit of 2 and placement is refused.
  EXPECT_TRUE(bag.GiveItems(box, 7, 3)) << "the host fills a box beyond its capacity";
  EXPECT_EQ(bag.CanPlaceItem(&kernel_, box, third, 0), 0);
  // Asking for more than is held fails, and the count stays at 3, since the following take of 3
  // succeeds.
  EXPECT_FALSE(bag.TakeItems(box, 7, 4)) << "only three held";
  EXPECT_TRUE(bag.TakeItems(box, 7, 3));
  EXPECT_EQ(bag.CanPlaceItem(&kernel_, box, third, 0), 1);
  // Ten events: 2 placements, 2 removals, 3 given and 3 taken.
  EXPECT_EQ(seen.size(), 10u) << "one event per item placed or removed";
  // Only PlaceItem and RemoveItem write log lines, naming the box's owner. GiveItems and TakeItems
  // leave none.
  EXPECT_EQ(log_.Output(),
            "bag+ Alice 30001\nbag+ Alice 30001\nbag- Alice 30001 2\n");
  calls = nullptr;
}

TEST(VirtualClockTest, KernelClockValuesDecodeToTheLocalCalendar) {
  const std::vector<LocalTime> cases = {
      {2011, 11, 9, 0, 0, 0},  {2011, 11, 9, 8, 5, 9},  {2012, 2, 29, 23, 59, 59},
      {1970, 1, 1, 0, 0, 0},   {2038, 1, 19, 3, 14, 8}, {2999, 12, 31, 12, 0, 1}};
  VirtualClock clock;
  for (const LocalTime& local : cases) {
    SCOPED_TRACE(std::to_string(local.year) + "-" + std::to_string(local.month) + "-" +
                 std::to_string(local.day));
    // Each time goes in through SetLocal and comes back through GetNow's two floats, so both
    // encoding and decoding are checked together.
    ASSERT_TRUE(clock.SetLocal(local));
    float dateValue = 0;
    float timeValue = 0;
    clock.GetNow(dateValue, timeValue);
    int fields[6] = {};
    VirtualClock::DecodeDate(dateValue, fields[0], fields[1], fields[2]);
    VirtualClock::DecodeTime(timeValue, fields[3], fields[4], fields[5]);
    EXPECT_EQ(fields[0], local.year);
    EXPECT_EQ(fields[1], local.month);
    EXPECT_EQ(fields[2], local.day);
    EXPECT_EQ(fields[3], local.hour);
    EXPECT_EQ(fields[4], local.minute);
    EXPECT_EQ(fields[5], local.second);
  }
  // Refused inputs: a non-leap 29 February, months 13 and 0, hour 24, minute 60, and a date before
  // 1970.
  const std::vector<LocalTime> refused = {
      {2011, 2, 29, 0, 0, 0}, {2011, 13, 1, 0, 0, 0}, {2011, 0, 1, 0, 0, 0},
      {2011, 1, 1, 24, 0, 0}, {2011, 1, 1, 0, 60, 0}, {1969, 12, 31, 0, 0, 0}};
  for (const LocalTime& local : refused) {
    SCOPED_TRACE(std::to_string(local.year) + "-" + std::to_string(local.month) + "-" +
                 std::to_string(local.day) + " " + std::to_string(local.hour));
    EXPECT_FALSE(clock.SetLocal(local));
  }
  // Values GetNow never gives still decode to a calendar date and time.
  for (float odd : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -1.0e30f, 1.0e30f, -3.5f}) {
    SCOPED_TRACE(odd);
    // The time fields start at -1, so a decoder that left them untouched would fail the range
    // check.
    int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
    VirtualClock::DecodeDate(odd, year, month, day);
    VirtualClock::DecodeTime(odd, hour, minute, second);
    // Only the ranges are checked: these inputs must decode to some valid month, day and time, not
    // to a particular one.
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31);
    EXPECT_TRUE(hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 &&
                second <= 59);
  }
}

}  // namespace
