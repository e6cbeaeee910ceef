// PaletteMatchSlots: two greedy assignments of the new colours to the palette
// slots, weighted by how many pixels of the previous frame use each slot; the
// one that changes the previous frame less is kept.
#include <cmath>
#include <cstring>
#include <vector>

#include "media/palette/palette.h"

namespace vexa::media {
namespace {

// 100 times the distance of two colours, as a 16-bit value.
uint32_t Cost(const uint8_t* a, const uint8_t* b) {
  const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return uint32_t(std::lround(std::sqrt(10000.0 * (dr * dr + dg * dg + db * db)))) & 0xFFFF;
}

struct Choice {
  uint64_t product = 0;
  uint32_t usage = 0, cost = 0, distance = 0, column = 0;
  bool valid = false;
};

// The cheapest choice: smaller product, then larger usage, smaller cost,
// smaller distance of the numbers, lower number.
bool Cheaper(const Choice& a, const Choice& b) {
  if (!b.valid) return true;
  if (a.product != b.product) return a.product < b.product;
  if (a.usage != b.usage) return a.usage > b.usage;
  if (a.cost != b.cost) return a.cost < b.cost;
  if (a.distance != b.distance) return a.distance < b.distance;
  return a.column < b.column;
}

// The row to serve first: larger cheapest product, then larger usage, smaller
// cost, smaller distance; else the first found.
bool Preferred(const Choice& a, const Choice& b) {
  if (a.product != b.product) return a.product > b.product;
  if (a.usage != b.usage) return a.usage > b.usage;
  if (a.cost != b.cost) return a.cost < b.cost;
  return a.distance < b.distance;
}

// One greedy order. Rows are served one per step: each row's cheapest unused
// column is kept (and found again only when that column is taken); the
// preferred row takes its column. Returns, per row, its column or -1.
template <typename ChoiceOf>
std::vector<int32_t> Greedy(uint32_t rows, uint32_t columns, ChoiceOf choiceOf) {
  std::vector<int32_t> taken(rows, -1);
  std::vector<bool> rowUsed(rows, false), columnUsed(columns, false);
  std::vector<Choice> best(rows);
  auto find = [&](uint32_t r) {
    best[r] = Choice{};
    for (uint32_t c = 0; c < columns; ++c) {
      if (columnUsed[c]) continue;
      const Choice x = choiceOf(r, c);
      if (Cheaper(x, best[r])) best[r] = x;
    }
  };
  for (uint32_t r = 0; r < rows; ++r) find(r);
  const uint32_t steps = rows < columns ? rows : columns;
  for (uint32_t step = 0; step < steps; ++step) {
    int32_t pick = -1;
    for (uint32_t r = 0; r < rows; ++r)
      if (!rowUsed[r] && (pick < 0 || Preferred(best[r], best[pick]))) pick = int32_t(r);
    const uint32_t column = best[pick].column;
    taken[pick] = int32_t(column);
    rowUsed[pick] = true;
    columnUsed[column] = true;
    for (uint32_t r = 0; r < rows; ++r)
      if (!rowUsed[r] && best[r].column == column) find(r);
  }
  return taken;
}

uint32_t Distance(uint32_t a, uint32_t b) {
  return a > b ? a - b : b - a;
}

}  // namespace

void PaletteMatchSlots(uint8_t* palette, uint32_t firstSlot, const uint8_t* colours,
                       uint32_t slotCount, uint32_t colourCount, const uint32_t* usage) {
  if (firstSlot >= 256 || !colourCount || !slotCount) return;
  if (slotCount > 256 - firstSlot) slotCount = 256 - firstSlot;
  if (colourCount > 256) colourCount = 256;
  auto use = [&](uint32_t slot) -> uint32_t { return usage ? usage[firstSlot + slot] : 0; };
  std::vector<uint16_t> cost(size_t(colourCount) * slotCount);
  for (uint32_t i = 0; i < colourCount; ++i)
    for (uint32_t s = 0; s < slotCount; ++s)
      cost[size_t(i) * slotCount + s] =
          uint16_t(Cost(colours + i * 3, palette + (firstSlot + s) * 3));
  auto choice = [&](uint32_t colour, uint32_t slot, uint32_t column) {
    Choice c;
    c.cost = cost[size_t(colour) * slotCount + slot];
    c.usage = use(slot);
    c.product = uint64_t(c.usage) * c.cost;
    c.distance = Distance(colour, slot);
    c.column = column;
    c.valid = true;
    return c;
  };
  // Order A serves colours, order B serves slots.
  const std::vector<int32_t> a =
      Greedy(colourCount, slotCount, [&](uint32_t i, uint32_t s) { return choice(i, s, s); });
  const std::vector<int32_t> b =
      Greedy(slotCount, colourCount, [&](uint32_t s, uint32_t i) { return choice(i, s, i); });
  std::vector<uint8_t> copyA(palette + firstSlot * 3, palette + (firstSlot + slotCount) * 3),
      copyB = copyA;
  for (uint32_t i = 0; i < colourCount; ++i)
    if (a[i] >= 0) std::memcpy(&copyA[size_t(a[i]) * 3], colours + i * 3, 3);
  for (uint32_t s = 0; s < slotCount; ++s)
    if (b[s] >= 0) std::memcpy(&copyB[size_t(s) * 3], colours + b[s] * 3, 3);
  uint64_t changeA = 0, changeB = 0;
  for (uint32_t s = 0; s < slotCount; ++s) {
    const uint8_t* old = palette + (firstSlot + s) * 3;
    changeA += uint64_t(use(s)) * Cost(old, &copyA[size_t(s) * 3]);
    changeB += uint64_t(use(s)) * Cost(old, &copyB[size_t(s) * 3]);
  }
  const std::vector<uint8_t>& chosen = changeB <= changeA ? copyB : copyA;
  std::memcpy(palette + firstSlot * 3, chosen.data(), chosen.size());
}

}  // namespace vexa::media
