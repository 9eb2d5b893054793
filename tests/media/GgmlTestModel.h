#pragma once

#include <string>

namespace kvtest {

// Writes a tiny Whisper model in the ggml format that whisper-cli 1.9.1 loads: an English-only
// layout with one encoder and one decoder layer of width 64, f16 weights drawn from a fixed
// seed, and a vocabulary whose text tokens all read " ok". About 8 MB; its output is
// meaningless but deterministic. Returns false (with a reason in `error`) on failure.
bool writeGgmlTestModel(const std::string &path, std::string *error = nullptr);

} // namespace kvtest
