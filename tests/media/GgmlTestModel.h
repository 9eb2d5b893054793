#pragma once

#include <optional>
#include <string>

namespace kvtest {

// Width, heads and layers of both the encoder and the decoder.
struct GgmlModelSize
{
    int state = 64;
    int heads = 1;
    int layers = 1;
};

// The tiny size tests use, and the widths of the base and small Whisper models (whose weights
// take about 150 MB and 480 MB), for benchmarks that need a recognizer doing real work.
inline constexpr GgmlModelSize ggmlTinySize{64, 1, 1};
inline constexpr GgmlModelSize ggmlBaseSize{512, 8, 6};
inline constexpr GgmlModelSize ggmlSmallSize{768, 12, 12};

// The size called "tiny", "base" or "small"; nothing for another name.
std::optional<GgmlModelSize> ggmlModelSizeNamed(const std::string &name);

// Writes a Whisper model in the ggml format that whisper-cli 1.9.1 loads: an English-only
// layout, by default with one encoder and one decoder layer of width 64, f16 weights drawn
// from a fixed seed, and a vocabulary whose text tokens all read " ok". The tiny one is about
// 8 MB; its output is meaningless but deterministic, and the same at every size. Returns
// false (with a reason in `error`) on failure.
bool writeGgmlTestModel(const std::string &path, std::string *error = nullptr,
                        const GgmlModelSize &size = ggmlTinySize);

// The bytes of a model file that is only the header of that model (its magic number and sizes),
// without vocabulary or weights: whisper-cli takes it for an empty model ("no tensors loaded
// from model file") and aborts once it transcribes.
std::string ggmlHeaderOnlyModel(const GgmlModelSize &size = ggmlTinySize);

} // namespace kvtest
