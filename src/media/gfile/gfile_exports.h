// The exported graphics-input functions (declared in qelutil.h) and the
// calling convention they share.
#pragma once
#include "common/api.h"
#include "qelutil.h"
