// ObjectId: the host's 8-byte identifier of a game object (player, NPC, item,
// container, scene). The null id is all zero bytes.
#pragma once

#include <cstdint>

struct ObjectId {
  std::uint32_t ident = 0;   // slot of the object in the host's engine
  std::uint32_t serial = 0;  // distinguishes successive objects of one slot

  bool IsNull() const { return ident == 0 && serial == 0; }
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

static_assert(sizeof(ObjectId) == 8, "ObjectId crosses the host border as 8 bytes");
