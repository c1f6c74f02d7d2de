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

// zlib's level for compressed text: its default, 6. A megabyte of JSON goes
// there and back in about 30 ms and shrinks about 4.5 to 1. Level 2 would
// take a third of the time for about 4 to 1, but the level shows in every
// compressed text (the stream's header), so changing it changes every
// recorded transcript that holds one.
constexpr int compression_level = 6;

} // namespace quarn
