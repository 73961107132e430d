// ObjectId: the host's 8-byte identifier of a game object (player, NPC, item,
// container, scene). The null id is all zero bytes.
#pragma once

#include <cstdint>

struct ObjectId {
  std::uint32_t ident = 0;   // slot of the object in the host's engine
  std::uint32_t serial = 0;  // distinguishes successive objects of one slot

  bool IsNull() const { return ident == 0 && serial == 0; }
#if __cplusplus >= 202002L
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
#else
  // Before C++20: the same comparison, written out (inline, no symbol of
  // its own, so the border is the same under every standard).
  friend bool operator==(const ObjectId& a, const ObjectId& b) {
    return a.ident == b.ident && a.serial == b.serial;
  }
  friend bool operator!=(const ObjectId& a, const ObjectId& b) { return !(a == b); }
#endif
};

static_assert(sizeof(ObjectId) == 8, "ObjectId crosses the host border as 8 bytes");
