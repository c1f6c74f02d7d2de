// Reading a whole text file for sendtext and restore: exactly the file's
// bytes, or nothing and the reason.
#pragma once

#include <cstddef>
#include <string>

namespace quarn::script {

// The largest file sendtext sends or restore reads: 256 MiB.
constexpr size_t max_text_file_bytes = size_t{256} << 20;

// Reads the whole file into *text. False, with *text cleared and the reason
// in *why (without the file's name), when the file cannot be read, is a
// folder, is empty, holds a NUL byte (a symbol's text ends at the first), or
// is larger than limit bytes. Memory is taken once for a regular file and
// never beyond limit bytes; an allocation failure throws std::bad_alloc.
bool read_text_file(const std::string &path, size_t limit, std::string *text, std::string *why);

} // namespace quarn::script
