// The json area's view shared by its sources and the host's start-up: the
// JSON reader and writer host classes and the limits of compressed text.
#pragma once

#include <cstddef>

namespace quarn {

// Registers the host classes "json_reader" and "json_writer" in the "nobox"
// namespace. Called once at host start-up, after the object layer is up;
// calling it again does nothing.
void json_classes_init();

// Compressed text never stands for more than this many bytes: longer text is
// not compressed, and a declared length above it is refused before anything
// is allocated.
constexpr size_t max_compressed_text_length = size_t(64) << 20;

// zlib's level for compressed text: 2. A megabyte of JSON goes there and
// back in 10 to 20 ms and shrinks about 4 to 1 (the default level 6 takes
// about three times as long for 4.5 to 1). Any level reads back; the level
// shows in the stream's header, so it is part of every compressed text.
constexpr int compression_level = 2;

} // namespace quarn
