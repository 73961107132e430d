// FixedReadsKernel: the kernel reads of the online-prize check answered from
// a table, for timing the library's heartbeat without the reference host's
// object engine around it. Each player's three properties and the clock are
// copied from a host once; a read is then an array index and a few compares,
// so the time of a beat against this kernel is the library's own work plus
// little more. Everything else gives NeutralKernel's answer; the messages
// and heartbeat removals a beat asks for are counted, so that a benchmark
// can check that its beats are the plain check.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/NeutralKernel.h"

class FixedReadsKernel final : public NeutralKernel {
 public:
  struct PlayerReads {
    int giftCount = 0;
    int loginTime = 0;
    int clientOnlineTime = 0;
  };
  struct Clock {
    float dateValue = 0.0f;
    float timeValue = 0.0f;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
  };

  static constexpr const char* kGiftCountProperty = "GetGiftCount";
  static constexpr const char* kLoginTimeProperty = "LoginTime";
  static constexpr const char* kClientOnlineTimeProperty = "ClientOnlineTime";

  // Answers reads of player with reads; players are told apart by their
  // slot (ObjectId::ident).
  void SetPlayer(const ObjectId& player, const PlayerReads& reads) {
    if (player.ident >= players_.size()) players_.resize(player.ident + std::size_t{1});
    players_[player.ident] = reads;
  }
  void SetClock(const Clock& clock) { clock_ = clock; }

  std::uint64_t MessagesSent() const { return messagesSent_; }
  std::uint64_t HeartBeatsRemoved() const { return heartBeatsRemoved_; }

  int QueryInt(const ObjectId& object, const char* name) override {
    if (object.ident >= players_.size() || name == nullptr) return 0;
    const PlayerReads& reads = players_[object.ident];
    if (std::strcmp(name, kGiftCountProperty) == 0) return reads.giftCount;
    if (std::strcmp(name, kLoginTimeProperty) == 0) return reads.loginTime;
    if (std::strcmp(name, kClientOnlineTimeProperty) == 0) return reads.clientOnlineTime;
    return 0;
  }
  void GetNow(float& dateValue, float& timeValue) override {
    dateValue = clock_.dateValue;
    timeValue = clock_.timeValue;
  }
  void DecodeDate(float, int& year, int& month, int& day) override {
    year = clock_.year;
    month = clock_.month;
    day = clock_.day;
  }
  void DecodeTime(float, int& hour, int& minute, int& second) override {
    hour = clock_.hour;
    minute = clock_.minute;
    second = clock_.second;
  }
  bool SendCustom(const ObjectId&, const ObjectId&, const IVarList&) override {
    ++messagesSent_;
    return true;
  }
  bool RemoveHeartBeat(const ObjectId&, const char*) override {
    ++heartBeatsRemoved_;
    return true;
  }

 private:
  std::vector<PlayerReads> players_;
  Clock clock_;
  std::uint64_t messagesSent_ = 0;
  std::uint64_t heartBeatsRemoved_ = 0;
};
