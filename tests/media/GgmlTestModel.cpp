/*
 * Writes a synthetic speech model in the ggml binary layout, in which the encoder weights are
 * random and the decoder is wired by hand to emit a fixed token sequence. The data goes out
 * strictly in order: header, mel filter bank, token texts, encoder tensors, then decoder tensors.
 * One writer object holds the output stream and a seeded generator, so the random values depend on
 * the order of the tensor calls. The decoder's behaviour rests on three parts that must agree:
 * zeroed block outputs, the embedding rows and the bias of the final normalisation.
 */
#include "GgmlTestModel.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <random>
#include <vector>

namespace kvtest {

namespace {

constexpr int32_t kVocab = 51864; // English-only layout
// Only these ids get text in the file; ids 50256 to 51863 are counted in kVocab but have no entry
// in the token list.
constexpr int32_t kTextTokens = 50256;
constexpr int32_t kAudioCtx = 1500;
constexpr int32_t kTextCtx = 448;
constexpr int32_t kMels = 80;
constexpr int32_t kFft = 201;
constexpr int32_t kF32 = 0;
constexpr int32_t kF16 = 1;

// IEEE half precision from single precision, rounding to nearest; enough for small weights.
uint16_t toHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFFu;
    // Magnitudes below 2^-14, about 0.00006, end here, so a few of the random weights become zero.
    if (exponent <= 0) // too small for a normal half: flush to signed zero
        return sign;
    // Infinity and NaN inputs also land here, since their exponent of 255 becomes 143; all come
    // out as signed infinity.
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    // Adds half of the last kept bit, so exact ties round away from zero.
    mantissa += 0x1000u; // round the 13 dropped bits
    // The rounding carried out of the mantissa, which leaves its kept bits zero and raises the
    // exponent by one. From exponent 30 this gives 31, which is infinity.
    if (mantissa & 0x800000u)
        return uint16_t(sign | ((exponent + 1) << 10));
    return uint16_t(sign | (exponent << 10) | (mantissa >> 13));
}

class ModelWriter
{
public:
    explicit ModelWriter(const std::string &path)
        : m_out(path, std::ios::binary | std::ios::trunc)
    { }

    // Stream errors stick, so one check after many writes also reports a failure in an earlier
    // one.
    bool good() const { return m_out.good(); }

    // Numbers are written in the byte order of the host.
    void i32(int32_t v) { raw(&v, sizeof v); }
    void f32(float v) { raw(&v, sizeof v); }
    void raw(const void *data, size_t size) { m_out.write(static_cast<const char *>(data), std::streamsize(size)); }

    // One tensor with random values in [-0.1, 0.1].
    void randomTensor(const std::string &name, const std::vector<int32_t> &dims, int32_t type)
    {
        std::uniform_real_distribution<float> spread(-0.1f, 0.1f);
        std::vector<float> data(elements(dims));
        for (auto &v : data)
            v = spread(m_random);
        tensor(name, dims, type, data);
    }

    void filledTensor(const std::string &name, const std::vector<int32_t> &dims, int32_t type, float value)
    {
        tensor(name, dims, type, std::vector<float>(elements(dims), value));
    }

    // Writes one record: dimension count, name length, type, dimensions, name without terminator,
    // then values. The data must hold elements(dims) values, as the size is not checked here. The
    // first dimension is the one that varies fastest.
    void tensor(const std::string &name, const std::vector<int32_t> &dims, int32_t type, const std::vector<float> &data)
    {
        i32(int32_t(dims.size()));
        i32(int32_t(name.size()));
        i32(type);
        for (int32_t d : dims)
            i32(d);
        raw(name.data(), name.size());
        if (type == kF16) {
            std::vector<uint16_t> halves(data.size());
            for (size_t i = 0; i < data.size(); ++i)
                halves[i] = toHalf(data[i]);
            raw(halves.data(), halves.size() * sizeof(uint16_t));
        } else {
            raw(data.data(), data.size() * sizeof(float));
        }
    }

    // An empty dimension list gives 1, the size of a scalar.
    static size_t elements(const std::vector<int32_t> &dims)
    {
        size_t count = 1;
        for (int32_t d : dims)
            count *= size_t(d);
        return count;
    }

private:
    std::ofstream m_out;
    // The fixed seed makes runs repeatable with the same standard library. Adding or moving a
    // random tensor changes the values of those after it.
    std::mt19937 m_random{20240521u};
};

void layerNorm(ModelWriter &w, const std::string &prefix, int32_t width)
{
    w.filledTensor(prefix + ".weight", {width}, kF32, 1.0f);
    w.filledTensor(prefix + ".bias", {width}, kF32, 0.0f);
}

// Takes the width from the bias, so the two cannot disagree.
void layerNorm(ModelWriter &w, const std::string &prefix, const std::vector<float> &bias)
{
    const int32_t width = int32_t(bias.size());
    w.filledTensor(prefix + ".weight", {width}, kF32, 1.0f);
    w.tensor(prefix + ".bias", {width}, kF32, bias);
}

// `passThrough`: the block adds nothing to the residual stream (zero output weights).
void attention(ModelWriter &w, const std::string &prefix, bool passThrough, int32_t width)
{
    w.randomTensor(prefix + ".query.weight", {width, width}, kF16);
    w.filledTensor(prefix + ".query.bias", {width}, kF32, 0.0f);
    w.randomTensor(prefix + ".key.weight", {width, width}, kF16);
    w.randomTensor(prefix + ".value.weight", {width, width}, kF16);
    w.filledTensor(prefix + ".value.bias", {width}, kF32, 0.0f);
    // Zero weights together with the zero bias below make the output zero whatever the random
    // query, key and value weights compute.
    if (passThrough)
        w.filledTensor(prefix + ".out.weight", {width, width}, kF16, 0.0f);
    else
        w.randomTensor(prefix + ".out.weight", {width, width}, kF16);
    w.filledTensor(prefix + ".out.bias", {width}, kF32, 0.0f);
}

void mlp(ModelWriter &w, const std::string &prefix, bool passThrough, int32_t width)
{
    layerNorm(w, prefix + ".mlp_ln", width);
    w.randomTensor(prefix + ".mlp.0.weight", {width, 4 * width}, kF16);
    w.filledTensor(prefix + ".mlp.0.bias", {4 * width}, kF32, 0.0f);
    if (passThrough)
        w.filledTensor(prefix + ".mlp.2.weight", {4 * width, width}, kF16, 0.0f);
    else
        w.randomTensor(prefix + ".mlp.2.weight", {4 * width, width}, kF16);
    w.filledTensor(prefix + ".mlp.2.bias", {width}, kF32, 0.0f);
}

// The decoder passes its input token straight to the output, so the next token depends only
// on the current one: start -> <|0.00|> -> " ok" -> <|30.00|> -> end. Each 30 s window thus
// gives one segment " ok" from its start to its end, whatever the audio holds. Directions
// z, g, h are zero-mean pairs of coordinates so that layer normalisation keeps them.
std::vector<float> tokenEmbeddings(int32_t width)
{
    // The timestamps span 51863 - 50363 = 1500 steps of 0.02 s, which is 30 s.
    constexpr int32_t eot = 50256, sot = 50257, firstTimestamp = 50363, lastTimestamp = kVocab - 1;
    // Adds +scale and -scale to neighbouring coordinates, keeping the row's mean at zero. Pair 2
    // is the highest used, so the width must be at least 6.
    auto direction = [](std::vector<float> &row, int pair, float scale) {
        row[size_t(2 * pair)] += scale;
        row[size_t(2 * pair + 1)] -= scale;
    };
    std::vector<float> table(size_t(kVocab) * width, 0.0f);
    for (int32_t t = 0; t < kVocab; ++t) {
        std::vector<float> row(width, 0.0f);
        switch (t) {
        case 0:
            direction(row, 1, 1);
            break; // " ok"
        case eot:
            // The large scale lets this row win after the last timestamp. At width 384 that token
            // normalises to about 4.4 on pair 0 and 13.1 on pair 1, the latter raised to 15.6 by
            // the bias. This row then scores 2 * 20 * 4.4 = 175, against about 102 for the last
            // timestamp itself.
            direction(row, 0, 20);
            break;
        case sot:
            direction(row, 2, 1);
            break;
        case firstTimestamp:
            direction(row, 1, 2);
            break;
        case lastTimestamp:
            direction(row, 0, 1);
            direction(row, 1, 3);
            break;
        default:
            // The final bias keeps pair 1 positive after each of the tokens in the chain, so these
            // rows score below zero there.
            direction(row, 1, -5); // never chosen
        }
        // One row per token, stored contiguously, matches the {width, kVocab} shape given when the
        // table is written.
        std::copy(row.begin(), row.end(), table.begin() + ptrdiff_t(size_t(t) * width));
    }
    return table;
}

} // namespace

std::optional<GgmlModelSize> ggmlModelSizeNamed(const std::string &name)
{
    if (name == "tiny")
        return ggmlTinySize;
    if (name == "base")
        return ggmlBaseSize;
    if (name == "small")
        return ggmlSmallSize;
    return std::nullopt;
}

// Yields 48 bytes: the magic number and eleven integers. The size's state, heads and layers appear
// twice, first for the encoder and then for the decoder.
std::string ggmlHeaderOnlyModel(const GgmlModelSize &size)
{
    std::string bytes;
    const auto i32 = [&bytes](int32_t v) { bytes.append(reinterpret_cast<const char *>(&v), sizeof v); };
    i32(0x67676d6c); // "ggml"
    for (int32_t v : {kVocab, kAudioCtx, size.state, size.heads, size.layers, kTextCtx, size.state, size.heads,
                      size.layers, kMels, kF16})
        i32(v);
    return bytes;
}

bool writeGgmlTestModel(const std::string &path, std::string *error, const GgmlModelSize &size)
{
    const int32_t width = size.state, layers = size.layers;
    ModelWriter w(path);
    if (!w.good()) {
        if (error)
            *error = "cannot open " + path;
        return false;
    }
    const std::string header = ggmlHeaderOnlyModel(size);
    w.raw(header.data(), header.size());

    w.i32(kMels);
    w.i32(kFft);
    // Row i / kFft is the mel band and column i % kFft the frequency bin, so band n simply copies
    // bin n. For example, i = 202 is row 1, column 1.
    for (int i = 0; i < kMels * kFft; ++i)
        w.f32(i % kFft == i / kFft ? 1.0f : 0.0f);

    // Token 220 is the lone space the decoder looks up; every other text token reads " ok".
    w.i32(kTextTokens);
    for (int32_t i = 0; i < kTextTokens; ++i) {
        const std::string token = i == 220 ? " " : " ok";
        w.i32(int32_t(token.size()));
        w.raw(token.data(), token.size());
    }

    w.randomTensor("encoder.positional_embedding", {width, kAudioCtx}, kF32);
    w.randomTensor("encoder.conv1.weight", {3, kMels, width}, kF16);
    w.filledTensor("encoder.conv1.bias", {1, width}, kF32, 0.0f);
    w.randomTensor("encoder.conv2.weight", {3, width, width}, kF16);
    w.filledTensor("encoder.conv2.bias", {1, width}, kF32, 0.0f);
    layerNorm(w, "encoder.ln_post", width);
    for (int i = 0; i < layers; ++i) {
        const std::string block = "encoder.blocks." + std::to_string(i);
        mlp(w, block, false, width);
        layerNorm(w, block + ".attn_ln", width);
        attention(w, block + ".attn", false, width);
    }

    // Zero positions keep the decoder's output independent of where a token stands.
    w.filledTensor("decoder.positional_embedding", {width, kTextCtx}, kF32, 0.0f);
    w.tensor("decoder.token_embedding.weight", {width, kVocab}, kF16, tokenEmbeddings(width));
    // Layer normalisation scales a token's direction by sqrt(width / 2); the bias grows with it
    // so that every width picks the same tokens as the tiny one.
    const float biasScale = std::sqrt(float(width) / 64.0f);
    std::vector<float> outputBias(width, 0.0f);
    // Coordinates 2 and 3 are pair 1. The start token lies on pair 2 alone, so without this bias
    // the rows that use only pair 1 would all tie at zero after it.
    outputBias[2] = biasScale;
    outputBias[3] = -biasScale;
    layerNorm(w, "decoder.ln", outputBias);
    for (int i = 0; i < layers; ++i) {
        const std::string block = "decoder.blocks." + std::to_string(i);
        // Passing true here and in both attention calls keeps the token embedding unchanged up to
        // the final normalisation.
        mlp(w, block, true, width);
        layerNorm(w, block + ".attn_ln", width);
        attention(w, block + ".attn", true, width);
        layerNorm(w, block + ".cross_attn_ln", width);
        attention(w, block + ".cross_attn", true, width);
    }
    if (!w.good()) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace kvtest
