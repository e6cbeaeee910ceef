/* A host that reads stills through qelutil.dll as the graphics input does:
   tiffinfo, allocimage at the size it gives, then loadtifwithalpha or
   loadtif. Small TIFF files that claim an 8192 x 8192 RGBA picture of 16-bit
   samples in one block (LZW, uncompressed or deflate, in a strip or a tile)
   must end each call with an answer, and the process must live to report
   it. Exits 0 when tiffinfo refuses every file as bad data. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qelutil.h"

static void Put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v, p[1] = (uint8_t)(v >> 8);
}
static void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF), Put16(p + 2, v >> 16);
}

/* A classic little-endian TIFF: one block of `bytes` zero bytes. */
static int WriteTiff(const char* name, uint32_t compression, int tiled, uint32_t bytes) {
  enum { kSide = 8192, kEntries = 12 };
  const uint32_t bitsAt = 8 + 2 + kEntries * 12 + 4, dataAt = bitsAt + 8;
  uint8_t head[512];
  uint8_t* e = head + 10;
  /* tag, type, value; the values of 258 (four) lie out of line */
  const uint32_t strips[kEntries][3] = {{256, 4, kSide},       {257, 4, kSide}, {258, 3, bitsAt},
                                        {259, 3, compression}, {262, 3, 2},     {273, 4, dataAt},
                                        {277, 3, 4},           {278, 4, kSide}, {279, 4, bytes},
                                        {284, 3, 1},           {338, 3, 2},     {339, 3, 1}};
  const uint32_t tiles[kEntries][3] = {{256, 4, kSide},       {257, 4, kSide}, {258, 3, bitsAt},
                                       {259, 3, compression}, {262, 3, 2},     {277, 3, 4},
                                       {284, 3, 1},           {322, 4, kSide}, {323, 4, kSide},
                                       {324, 4, dataAt},      {325, 4, bytes}, {338, 3, 2}};
  const uint32_t(*entries)[3] = tiled ? tiles : strips;
  FILE* f;
  uint8_t* zero;
  unsigned i;
  memset(head, 0, sizeof head);
  memcpy(head, "II*\0", 4);
  Put32(head + 4, 8);
  Put16(head + 8, kEntries);
  for (i = 0; i < kEntries; i++, e += 12) {
    Put16(e, entries[i][0]);
    Put16(e + 2, entries[i][1]);
    Put32(e + 4, entries[i][0] == 258 ? 4 : 1);
    if (entries[i][1] == 3 && entries[i][0] != 258)
      Put16(e + 8, entries[i][2]);
    else
      Put32(e + 8, entries[i][2]);
  }
  for (i = 0; i < 4; i++) Put16(head + bitsAt + 2 * i, 16);
  f = fopen(name, "wb");
  if (!f) return 0;
  zero = (uint8_t*)calloc(bytes, 1);
  if (!zero || fwrite(head, 1, dataAt, f) != dataAt || fwrite(zero, 1, bytes, f) != bytes) {
    free(zero);
    fclose(f);
    return 0;
  }
  free(zero);
  return fclose(f) == 0;
}

int main(void) {
  const struct {
    const char* what;
    uint32_t compression;
    int tiled;
  } cases[] = {
      {"one LZW strip", 5, 0},
      {"one uncompressed strip", 1, 0},
      {"one uncompressed tile", 1, 1},
      {"one deflate tile", 8, 1},
  };
  const char* name = "host_still_test.tif";
  unsigned i;
  int failures = 0;
  for (i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    int alpha;
    if (!WriteTiff(name, cases[i].compression, cases[i].tiled, 16384)) {
      printf("FAILED: cannot write %s\n", name);
      return 1;
    }
    for (alpha = 0; alpha < 2; alpha++) {
      QELImageInfo info;
      QELImage image, alphaImage;
      const int32_t told = tiffinfo(name, &info);
      int32_t answer = told;
      if (answer == 0) {
        answer = allocimage(&image, info.width + 1, info.height, info.bits);
        if (answer == 0) {
          answer = allocimage(&alphaImage, info.width, info.height, 8);
          if (answer == 0) {
            answer = alpha ? loadtifwithalpha(name, &image, &alphaImage) : loadtif(name, &image);
            freeimage(&alphaImage);
          }
          freeimage(&image);
        }
      }
      /* The block's bytes cannot fill it: refused by the information call. */
      printf("%s: 8192x8192 16-bit RGBA in %s, %s: answers %d, %d\n",
             told == QELImageBadData ? "ok" : "FAILED", cases[i].what,
             alpha ? "loadtifwithalpha" : "loadtif", (int)told, (int)answer);
      failures += told != QELImageBadData;
    }
  }
  remove(name);
  return failures ? 1 : 0;
}
