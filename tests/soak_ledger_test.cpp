// The soak's ledger alone, without a library: it is told what the server
// did and shown effect lines, and answers both questions, "given wrongly?"
// and "owed and not given?", for the prize letters and the gift cards. The
// host is a bare one (nothing started); the ledger reads nothing of it for
// these checks but the clock.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Host/ReferenceHost.h"
#include "Tools/SoakLedger.h"

namespace {

constexpr const char* kPlayer = "P001";
constexpr int kAchieveActivity = 6001;
constexpr const char* kRewards = "7001,1;7002,2";
constexpr const char* kContent = "Well done";

std::string Letter(const std::string& receiver, const std::string& title,
                   const std::string& attachment) {
  return "letter L\"System\" L\"" + receiver + "\" L\"" + title + "\" L\"" + kContent + "\" L\"" +
         attachment + "\" 1 L\"\"";
}

// A ledger and a bare host: the achieve activity 6001 watching
// TotalOnlineDays with target 2, running.
struct LetterBook {
  LetterBook() : ledger_(SoakLedgerConfig{}) {
    ledger_.LetterActivity(kAchieveActivity, "TotalOnlineDays", 2, kRewards, kContent);
    ledger_.ActivityState(6, kAchieveActivity, 1);
  }

  std::optional<SoakViolation> Change(int value, const std::vector<std::string>& lines) {
    SoakCommand command;
    command.kind = SoakCommand::kSetWatched;
    command.player = kPlayer;
    command.property = "TotalOnlineDays";
    command.value = value;
    ledger_.BeforeCommand(command, host_);
    return ledger_.AfterCommand(command, lines, host_);
  }

  ReferenceHost host_;
  SoakLedger ledger_;
};

TEST(SoakLetterBookTest, AnswersBothWays) {
  const std::string subject = SoakLedger::LetterSubject(kAchieveActivity);
  const std::string owedLetter = Letter(kPlayer, subject, "7001,1,,,;7002,2,,,;");
  struct Case {
    const char* name;
    int value;
    std::vector<std::string> lines;
    const char* invariant;  // "" when nothing is wrong
  };
  const std::vector<Case> cases = {
      {"letter at the target", 2, {owedLetter}, ""},
      {"no letter below the target", 1, {}, ""},
      {"letter owed and not sent", 2, {}, "letter-owed"},
      {"letter below the target", 1, {owedLetter}, "letter-rewarded-change"},
      {"letter sent twice", 2, {owedLetter, owedLetter}, "letter-rewarded-change"},
      {"letter to another player", 2, {Letter("P002", subject, "7001,1,,,;7002,2,,,;")},
       "letter-rewarded-change"},
      {"letter with twice the items", 2, {Letter(kPlayer, subject, "7001,2,,,;7002,4,,,;")},
       "letter-rewarded-change"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LetterBook fresh;
    const std::optional<SoakViolation> broken = fresh.Change(c.value, c.lines);
    EXPECT_EQ(broken ? broken->invariant : std::string(), c.invariant)
        << (broken ? broken->detail : "");
  }
}

TEST(SoakLetterBookTest, ActivityOffOwesNothing) {
  LetterBook book;
  book.ledger_.ActivityState(6, kAchieveActivity, 0);
  EXPECT_FALSE(book.Change(2, {}).has_value());
}

// A ledger and a bare host: the gift service told P001 card 10001 with 5
// items (token 7) while the activity ran; the limit is 3.
struct GiftBook {
  GiftBook() : ledger_(SoakLedgerConfig{{}, 0, 3}) {
    ledger_.ActivityState(1, 1, 1);
    ledger_.GiftToken(kPlayer, 7, "10001", 5);
  }

  std::optional<SoakViolation> Run(SoakCommand::Kind kind, const std::vector<std::string>& lines,
                                   bool success = true) {
    SoakCommand command;
    command.kind = kind;
    command.player = kPlayer;
    command.request = 1;
    command.success = success;
    ledger_.BeforeCommand(command, host_);
    return ledger_.AfterCommand(command, lines, host_);
  }

  static std::string Mail(const std::string& attachment) {
    return "letter L\"System\" L\"P001\" L\"SystemMail_Title_000005\" L\"content\" L\"" +
           attachment + "\" 5 L\"\"";
  }

  ReferenceHost host_;
  SoakLedger ledger_;
};

TEST(SoakGiftBookTest, AnswersBothWays) {
  const std::string claim = "getgift P001 7 \"10001\" 3";
  const std::string mail = GiftBook::Mail("10001,3,0,0,;");
  struct Case {
    const char* name;
    std::string claimLine;
    bool closedBeforeClaim;
    std::vector<std::string> answerLines;
    bool success;
    const char* invariant;
  };
  const std::vector<Case> cases = {
      {"confirmed and mailed", claim, false, {mail}, true, ""},
      {"refused, nothing mailed", claim, false, {}, false, ""},
      {"confirmed and not mailed", claim, false, {}, true, "freshman-mail-owed"},
      {"mailed twice", claim, false, {mail, mail}, true, "freshman-mail-after-success"},
      {"mailed on a refusal", claim, false, {mail}, false, "freshman-mail-after-success"},
      {"mail with another count", claim, false, {GiftBook::Mail("10001,2,0,0,;")}, true,
       "freshman-mail-after-success"},
      {"claim short of the limit", "getgift P001 7 \"10001\" 2", false, {}, true,
       "freshman-claim-count"},
      {"claim beyond the limit", "getgift P001 7 \"10001\" 4", false, {}, true,
       "freshman-claim-limit"},
      {"claim while closed", claim, true, {}, true, "freshman-claim-closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GiftBook fresh;
    if (c.closedBeforeClaim) fresh.ledger_.ActivityState(1, 1, 0);
    std::optional<SoakViolation> broken = fresh.Run(SoakCommand::kGiftQueryAnswer, {c.claimLine});
    if (!broken) broken = fresh.Run(SoakCommand::kGiftClaimAnswer, c.answerLines, c.success);
    EXPECT_EQ(broken ? broken->invariant : std::string(), c.invariant)
        << (broken ? broken->detail : "");
  }
}

// A second confirmation of a claim already mailed mails nothing more, and
// owes nothing either.
TEST(SoakGiftBookTest, DoubledConfirmationOwesNothing) {
  GiftBook book;
  ASSERT_FALSE(book.Run(SoakCommand::kGiftQueryAnswer, {"getgift P001 7 \"10001\" 3"}));
  ASSERT_FALSE(book.Run(SoakCommand::kGiftClaimAnswer, {GiftBook::Mail("10001,3,0,0,;")}));
  EXPECT_FALSE(book.Run(SoakCommand::kGiftClaimAnswer, {}));
  const std::optional<SoakViolation> broken =
      book.Run(SoakCommand::kGiftClaimAnswer, {GiftBook::Mail("10001,3,0,0,;")});
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->invariant, "freshman-mail-after-success");
}

}  // namespace
