#pragma once
// Writing a whole file so that a failure never leaves a truncated one: the bytes go to a
// temporary file in the same folder, which is flushed to the disk and then renamed over the
// target. Until that rename an existing file stays as it was; on every failure the temporary
// file is removed. A device or a pipe is written to directly.

#include "platform/rtl/SysUtils.h"

#include <string_view>

// Path is the file system's name of the file; ShownName, when given, is the name that the
// messages show (the user's spelling of it). Raises EFCreateError when the file cannot be
// created or replaced and EWriteError when writing fails, each naming the file and giving
// the system's reason.
void WriteFileAtomically(const AnsiString& Path, std::string_view Bytes,
                         const AnsiString& ShownName = AnsiString());
