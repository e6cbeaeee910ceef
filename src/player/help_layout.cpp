/*
 * Sets help text into positioned pieces and places the help box around it. PlayerLayOutHelp first
 * scans every line for a tab to find the description column, then walks the lines again, feeding
 * each switch and each wrapped description run to a Builder that appends pieces to the caller's
 * layout. PlayerHelpTextLimit gives the maxWidth to pass in, and PlayerPlaceHelpBox reads the
 * finished rows and width to size the box.
 */
#include "player/help_layout.h"

#include <cstring>

namespace {

constexpr int32_t kMostAverageChars = 120;

// Appends pieces to the layout; once the piece array is full, full latches and stops both Wrap and
// the caller's line loop.
struct Builder {
  PlayerHelpLayout* layout;
  const char* text;
  PlayerTextWidth measure;
  void* context;
  bool full = false;

  // Zero lengths are never passed to the measure callback.
  int32_t Width(const char* s, uint32_t n) const { return n ? measure(s, n, context) : 0; }

  void Add(const char* s, uint32_t n, int32_t x) {
    PlayerHelpLayout& l = *layout;
    if (l.count == kPlayerHelpMaxPieces) {
      full = true;
      return;
    }
    // start is stored as an offset into the whole text, and the row is the layout's current row
    // count.
    l.pieces[l.count++] = {static_cast<uint32_t>(s - text), n, x, l.rows};
    const int32_t right = x + Width(s, n);
    if (right > l.width) l.width = right;
  }

  // Sets s[0, n) from x on, one row per piece, breaking at blanks so that
  // each piece fits avail where a word allows; later rows start at next.
  void Wrap(const char* s, uint32_t n, int32_t x, int32_t next, int32_t maxWidth) {
    for (bool first = true; !full; first = false) {
      if (!first) {
        while (n && *s == ' ') ++s, --n;
        if (!n) return;
        ++layout->rows;
        x = next;
      }
      const int32_t avail = maxWidth - x;
      uint32_t take = n;
      if (Width(s, n) > avail) {
        // The longest run of whole words that fits; an over-long word alone.
        uint32_t fit = 0;
        // For "aa bb cc" where only "aa bb" fits, fit becomes 2 and then 5, so "aa bb" is taken
        // and "cc" goes to the next row; a first word too wide on its own still sets fit, and a
        // run with no blank is taken whole.
        for (uint32_t i = 1; i < n; ++i)
          if (s[i] == ' ' && s[i - 1] != ' ') {
            if (fit && Width(s, i) > avail) break;
            fit = i;
          }
        if (fit) take = fit;
      }
      Add(s, take, x);
      s += take;
      n -= take;
      if (!n) return;
    }
  }
};

}  // namespace

bool PlayerLayOutHelp(const char* text, int32_t maxWidth, PlayerTextWidth measure, void* context,
                      PlayerHelpLayout* layout) {
  std::memset(layout, 0, sizeof *layout);
  Builder b{layout, text, measure, context};
  // The descriptions' column: right of the widest switch, two blanks on.
  int32_t column = 0;
  for (const char* line = text; *line;) {
    const char* end = std::strchr(line, '\n');
    const uint32_t n = static_cast<uint32_t>(end ? end - line : std::strlen(line));
    if (const void* tab = std::memchr(line, '\t', n)) {
      const int32_t w = b.Width(line, static_cast<uint32_t>(static_cast<const char*>(tab) - line));
      if (w > column) column = w;
    }
    line += n + (end ? 1 : 0);
  }
  // Stays 0 when no line has a tab.
  if (column) column += b.Width("  ", 2);
  layout->column = column;
  const int32_t hanging = column + b.Width("- ", 2);
  for (const char* line = text; *line && !b.full;) {
    const char* end = std::strchr(line, '\n');
    const uint32_t n = static_cast<uint32_t>(end ? end - line : std::strlen(line));
    const char* tab = static_cast<const char*>(std::memchr(line, '\t', n));
    if (tab) {
      const uint32_t left = static_cast<uint32_t>(tab - line);
      b.Add(line, left, 0);
      b.Wrap(tab + 1, n - left - 1, column, hanging, maxWidth);
    } else if (n) {
      b.Wrap(line, n, 0, 0, maxWidth);
    }
    // Each source line closes its row, so an empty line gives a blank row.
    ++layout->rows;
    line += n + (end ? 1 : 0);
  }
  return !b.full;
}

int32_t PlayerHelpTextLimit(int32_t workWidth, const PlayerHelpMetrics& m) {
  const int32_t most = kMostAverageChars * m.averageChar;
  // With workWidth 1024, frameWidth 8, margin 10, iconSize 32 and averageChar 7, room is 954 and
  // most is 840, so 840 is returned.
  const int32_t room = workWidth - m.frameWidth - 3 * m.margin - m.iconSize;
  return room < most ? room : most;
}

PlayerHelpBox PlayerPlaceHelpBox(const PlayerHelpLayout& layout, const PlayerHelpMetrics& m) {
  PlayerHelpBox box{};
  const int32_t textLeft = 2 * m.margin + m.iconSize;
  const int32_t textHeight = static_cast<int32_t>(layout.rows) * m.lineHeight;
  box.icon = {m.margin, m.margin, m.margin + m.iconSize, m.margin + m.iconSize};
  box.text = {textLeft, m.margin, textLeft + layout.width, m.margin + textHeight};
  box.clientWidth = textLeft + layout.width + m.margin;
  // The button sits below whichever is taller, the text or the icon.
  const int32_t body = textHeight > m.iconSize ? textHeight : m.iconSize;
  const int32_t buttonTop = 2 * m.margin + body;
  const int32_t buttonLeft = (box.clientWidth - m.buttonWidth) / 2;
  box.button = {buttonLeft, buttonTop, buttonLeft + m.buttonWidth, buttonTop + m.buttonHeight};
  box.clientHeight = buttonTop + m.buttonHeight + m.margin;
  return box;
}
