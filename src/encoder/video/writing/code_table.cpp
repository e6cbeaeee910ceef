/*
 * Picks, for the counts of 16 values, the code table and the mapping of values to its symbols that
 * cost the fewest bits, and writes that choice. Values are first ranked by count. A description is
 * either an explicit list of the most frequent values, or the decisions of up to four levels of a
 * merge sort that orders values by the code lengths the ranking gives them. VexaCostCodeTable
 * costs both kinds for one table and fills the cheaper description; both choosers end in
 * WriteChoice, which writes it and fills the codes.
 */
#include "encoder/video/writing/code_table.h"

#include <algorithm>

#include "decoder/video/tables.h"

namespace {

// The merge orders of the decisions: level 0 pairs values 2i and 2i + 1,
// each further level merges neighbouring runs as the decoder does.
struct MergeOrders {
  uint8_t order[4][16];  // the sequence after levels 0 to D
  uint32_t decisionsUpTo[4];
  uint64_t decisions;  // all levels' decisions in the order the decoder takes them
};

MergeOrders BuildMergeOrders(const uint8_t length[16]) {
  MergeOrders m{};
  uint32_t used = 0;
  uint8_t* seq = m.order[0];
  for (uint32_t i = 0; i < 8; ++i) {
    // On a tie the pair keeps value order and records a 0 decision.
    const bool reversed = length[2 * i + 1] < length[2 * i];
    seq[2 * i] = static_cast<uint8_t>(reversed ? 2 * i + 1 : 2 * i);
    seq[2 * i + 1] = static_cast<uint8_t>(reversed ? 2 * i : 2 * i + 1);
    if (reversed) m.decisions |= uint64_t{1} << used;
    ++used;
  }
  m.decisionsUpTo[0] = used;
  for (uint32_t level = 1; level < 4; ++level) {
    const uint32_t n = 1u << level;  // length of the runs merged
    const uint8_t* prev = m.order[level - 1];
    uint8_t* out = m.order[level];
    for (uint32_t start = 0; start < 16; start += 2 * n) {
      const uint8_t* a = prev + start;
      const uint8_t* b = prev + start + n;
      uint32_t ia = 0, ib = 0, o = start;
      while (ia < n && ib < n) {
        const uint32_t la = length[a[ia]], lb = length[b[ib]];
        // On equal lengths, the run with fewer entries left gives first (ib > ia). Each comparison
        // is one decision bit; copying a run's rest after the other is used up takes none.
        const bool fromB = lb < la || (lb == la && n - ib < n - ia);
        if (fromB) {
          m.decisions |= uint64_t{1} << used;
          out[o++] = b[ib++];
        } else {
          out[o++] = a[ia++];
        }
        ++used;
      }
      while (ia < n) out[o++] = a[ia++];
      while (ib < n) out[o++] = b[ib++];
    }
    // Cumulative, so order[D] costs decisionsUpTo[D] bits to describe.
    m.decisionsUpTo[level] = used;
  }
  return m;
}

uint64_t Sum(uint32_t t, const uint32_t counts[16], const uint8_t order[16]) {
  uint64_t s = 0;
  // Symbol i stands for value order[i], so each value's count weighs the length of the symbol at
  // its place.
  for (uint32_t i = 0; i < 16; ++i) s += uint64_t{VexaCodeTables[t][i].length} * counts[order[i]];
  return s;
}

void WriteDescription(const VexaTableDescription& d, VexaBitWriter& w) {
  VexaBitPut(w, d.table, 4);
  if (d.table == 0) return;
  VexaBitPut1(w, d.isExplicit);
  if (d.isExplicit) {
    VexaBitPut(w, d.k, 3);
    for (uint32_t i = 0; i <= d.k; ++i) VexaBitPut(w, d.order[i], 4);
    return;
  }
  VexaBitPut(w, d.depth, 2);
  // Decisions can exceed 32 bits, so they go in two puts, the low 32 first.
  VexaBitPut(w, static_cast<uint32_t>(d.decisions), d.decisionCount < 32 ? d.decisionCount : 32);
  if (d.decisionCount > 32)
    VexaBitPut(w, static_cast<uint32_t>(d.decisions >> 32), d.decisionCount - 32);
}

}  // namespace

void VexaRankByCount(const uint32_t counts[16], uint8_t ranking[16]) {
  for (uint32_t i = 0; i < 16; ++i) ranking[i] = static_cast<uint8_t>(i);
  // Insertion sort by falling count is stable: ties keep ascending values.
  for (uint32_t i = 1; i < 16; ++i) {
    const uint8_t v = ranking[i];
    uint32_t j = i;
    for (; j > 0 && counts[ranking[j - 1]] < counts[v]; --j) ranking[j] = ranking[j - 1];
    ranking[j] = v;
  }
}

uint64_t VexaCostCodeTable(uint32_t t, const uint32_t counts[16], const uint8_t ranking[16],
                           VexaTableDescription& d) {
  d = VexaTableDescription{};
  d.table = t;
  if (t == 0) {
    uint64_t total = 0;
    for (uint32_t i = 0; i < 16; ++i) {
      total += counts[i];
      d.order[i] = static_cast<uint8_t>(i);
    }
    // Table 0 spends 4 bits per value in value order, with no description after its number.
    return 4 * total;
  }
  uint8_t length[16];
  // The most frequent value gets symbol 0's length, the next gets symbol 1's, and so on. The merge
  // then orders the values by these lengths.
  for (uint32_t s = 0; s < 16; ++s) length[ranking[s]] = VexaCodeTables[t][s].length;
  const MergeOrders m = BuildMergeOrders(length);
  uint64_t best = ~uint64_t{0};
  uint32_t bestDepth = 0;
  for (uint32_t depth = 0; depth < 4; ++depth) {
    // Adds 2 bits for the depth plus the decisions up to it. Depths are tried shallow first and
    // only a strict gain replaces, so ties keep the shallower depth.
    const uint64_t cost = m.decisionsUpTo[depth] + 2 + Sum(t, counts, m.order[depth]);
    if (cost < best) {
      best = cost;
      bestDepth = depth;
    }
  }
  uint64_t bestList = ~uint64_t{0};
  uint32_t bestK = 0;
  uint8_t listOrder[16];
  for (uint32_t k = 0; k < 8; ++k) {
    uint8_t order[16];
    bool listed[16] = {};
    for (uint32_t i = 0; i <= k; ++i) {
      order[i] = ranking[i];
      listed[ranking[i]] = true;
    }
    for (uint32_t v = 0, slot = k + 1; v < 16; ++v)
      if (!listed[v]) order[slot++] = static_cast<uint8_t>(v);
    // 3 bits of k and 4 bits per listed value: for k = 1, 7 + 4 = 11 = 3 + 2 x 4. The first k + 1
    // ranked values lead, and the rest follow in ascending value order.
    const uint64_t cost = 7 + 4 * k + Sum(t, counts, order);
    if (cost < bestList) {
      bestList = cost;
      bestK = k;
      for (uint32_t i = 0; i < 16; ++i) listOrder[i] = order[i];
    }
  }
  // Ties keep the merge description.
  if (bestList < best) {
    d.isExplicit = 1;
    d.k = bestK;
    for (uint32_t i = 0; i < 16; ++i) d.order[i] = listOrder[i];
    return bestList;
  }
  d.depth = bestDepth;
  d.decisionCount = m.decisionsUpTo[bestDepth];
  d.decisions =
      d.decisionCount == 64 ? m.decisions : m.decisions & ((uint64_t{1} << d.decisionCount) - 1);
  for (uint32_t i = 0; i < 16; ++i) d.order[i] = m.order[bestDepth][i];
  return best;
}

namespace {

void WriteChoice(const VexaTableDescription& best, VexaBitWriter& w, VexaValueCodes& codes) {
  WriteDescription(best, w);
  for (uint32_t s = 0; s < 16; ++s) {
    const VexaCode& c = VexaCodeTables[best.table][s];
    // Symbol s's code goes to the value that order[s] names.
    codes.length[best.order[s]] = c.length;
    codes.bits[best.order[s]] = VexaCodeStreamBits(c);
  }
}

}  // namespace

void VexaChooseCodeTablePlain(const uint32_t counts[16], VexaBitWriter& w, VexaValueCodes& codes) {
  uint8_t ranking[16];
  VexaRankByCount(counts, ranking);
  VexaTableDescription best{}, d;
  uint64_t bestCost = ~uint64_t{0};
  for (uint32_t t = 0; t < 16; ++t) {
    const uint64_t cost = VexaCostCodeTable(t, counts, ranking, d);
    if (cost < bestCost) {
      bestCost = cost;
      best = d;
    }
  }
  WriteChoice(best, w, codes);
}

void VexaChooseCodeTable(const uint32_t counts[16], VexaBitWriter& w, VexaValueCodes& codes) {
  uint8_t ranking[16];
  VexaRankByCount(counts, ranking);
  uint64_t total = 0;
  for (uint32_t v = 0; v < 16; ++v) total += counts[v];
  // Table 0 costs 4 bits a value; without counts it costs nothing and every
  // other table its description at least, so it is chosen at once (half the
  // tables of a plane, mostly unused colour contexts).
  uint64_t bestCost = 4 * total;
  uint32_t bestTable = 0;
  if (total) {
    // The explicit lists' orders are the same for every table: their counts
    // by symbol once, then each table's cost is a sum of products.
    uint32_t listCounts[8][16];
    // listCounts[k][s] is the count of the value at slot s of explicit list k, the same order
    // VexaCostCodeTable builds.
    for (uint32_t k = 0; k < 8; ++k) {
      bool listed[16] = {};
      for (uint32_t i = 0; i <= k; ++i) {
        listCounts[k][i] = counts[ranking[i]];
        listed[ranking[i]] = true;
      }
      for (uint32_t v = 0, slot = k + 1; v < 16; ++v)
        if (!listed[v]) listCounts[k][slot++] = counts[v];
    }
    for (uint32_t t = 1; t < 16; ++t) {
      uint8_t length[16];
      for (uint32_t s = 0; s < 16; ++s) length[ranking[s]] = VexaCodeTables[t][s].length;
      const MergeOrders m = BuildMergeOrders(length);
      uint64_t best = ~uint64_t{0};
      for (uint32_t depth = 0; depth < 4; ++depth)
        best = std::min(best, m.decisionsUpTo[depth] + 2 + Sum(t, counts, m.order[depth]));
      for (uint32_t k = 0; k < 8; ++k) {
        uint64_t sum = 7 + 4 * k;
        for (uint32_t s = 0; s < 16; ++s)
          sum += uint64_t{VexaCodeTables[t][s].length} * listCounts[k][s];
        best = std::min(best, sum);
      }
      if (best < bestCost) {
        bestCost = best;
        bestTable = t;
      }
    }
  }
  // The winner's description as the table's own costing makes it.
  VexaTableDescription d;
  // Recosting only the winner yields its description, with ties between depths and lists settled
  // as VexaCostCodeTable settles them.
  VexaCostCodeTable(bestTable, counts, ranking, d);
  WriteChoice(d, w, codes);
}
