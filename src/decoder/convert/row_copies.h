// The row writers every family shares: the intermediate row copied as it is,
// and every pixel of kBytes bytes (1, 2 or 4) written twice, in a plain and an
// SSE2 version. The families' tables name them by their format's words
// (VexaRow16Copy, VexaRow8Double, ...).
#pragma once
#include "decoder/convert/rows.h"

uint8_t* VexaRowCopyBytes(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                          const uint8_t* end);
uint8_t* VexaRowCopyBytesSse2(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                              const uint8_t* end);

template <uint32_t kBytes>
uint8_t* VexaRowDoublePixels(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                             const uint8_t* end);
template <uint32_t kBytes>
uint8_t* VexaRowDoublePixelsSse2(VexaRowContext* ctx, uint8_t* dest, const uint8_t* start,
                                 const uint8_t* end);

extern template uint8_t* VexaRowDoublePixels<1>(VexaRowContext*, uint8_t*, const uint8_t*,
                                                const uint8_t*);
extern template uint8_t* VexaRowDoublePixels<2>(VexaRowContext*, uint8_t*, const uint8_t*,
                                                const uint8_t*);
extern template uint8_t* VexaRowDoublePixels<4>(VexaRowContext*, uint8_t*, const uint8_t*,
                                                const uint8_t*);
extern template uint8_t* VexaRowDoublePixelsSse2<1>(VexaRowContext*, uint8_t*, const uint8_t*,
                                                    const uint8_t*);
extern template uint8_t* VexaRowDoublePixelsSse2<2>(VexaRowContext*, uint8_t*, const uint8_t*,
                                                    const uint8_t*);
extern template uint8_t* VexaRowDoublePixelsSse2<4>(VexaRowContext*, uint8_t*, const uint8_t*,
                                                    const uint8_t*);
