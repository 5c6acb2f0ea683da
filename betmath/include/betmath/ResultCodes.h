#pragma once
// The result codes that the program and betgate share: 0 for success, and negative codes whose
// values are fixed (they are written to logs and returned across the library's C interface).
// A function that returns one of these says in its comment which ones it can give.
namespace betmath {

inline constexpr int kResultOk = 0;
// A step refused or failed: bad input or records, a page, file or connection that failed, an
// error reported by the other side.
inline constexpr int kResultRefused = -900;
// Stopped at the user's request (a stop button, a cancelled confirmation).
inline constexpr int kResultCancelled = -901;
// Nothing to do: no new data, nothing found for the request.
inline constexpr int kResultNoData = -902;
// Stopped by an unexpected error (an exception).
inline constexpr int kResultException = -999;

} // namespace betmath
