// The switch-line syntax and the word functions that edit a line in place.
// The exported functions are declared in qelutil.h; this header adds what
// other subsystems of the library use internally.
#pragma once
#include <cstdint>

#include "common/api.h"
#include "qelutil.h"

namespace vexa::text {
// Greatest common divisor of two unsigned values (Euclid); 0 when either is 0.
uint32_t Gcd(uint32_t a, uint32_t b);
}  // namespace vexa::text
