// Shared set-up of the readers' fuzz targets: a quiet log and a private asset folder for the inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// Once per process: the log stops echoing (its capture is cleared per input) and the file utilities' asset
// root becomes a fresh temporary folder.
void setUp();
// Writes the input as an asset named name; returns name.
std::string writeAsset(const std::string& name, const uint8_t* bytes, size_t size);
// Per input: objects autoreleased while reading are freed, the log capture emptied.
void endInput();

}  // namespace fuzzsupport
