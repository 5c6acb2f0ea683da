#pragma once
// The process ids that temporary file names carry ("<name>.tmp<pid>_<n>", FileIo.h): this
// process's, and whether the process of such an id has ended (false while it runs or when that
// cannot be told). POSIX in FileIo.cpp; the Windows link bridge has its own.
namespace varnello {

long CurrentProcessId();
bool ProcessEnded(long pid);

} // namespace varnello
