#pragma once
// The shared result codes (kResultOk, kResultRefused, kResultCancelled, kResultNoData,
// kResultException) under the program's namespace.
#include "betmath/ResultCodes.h"

namespace varnello {

using betmath::kResultCancelled;
using betmath::kResultException;
using betmath::kResultNoData;
using betmath::kResultOk;
using betmath::kResultRefused;

} // namespace varnello
