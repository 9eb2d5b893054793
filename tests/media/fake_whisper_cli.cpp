// A stand-in for whisper-cli in unit tests. KELVARION_FAKE_WHISPER_MODE picks the behaviour;
// KELVARION_FAKE_WHISPER_ARGS, when set, names a file that receives the arguments, one a line;
// KELVARION_FAKE_WHISPER_PID, when set, names a file that receives the process id;
// KELVARION_FAKE_WHISPER_COUNT sizes the modes that write many segments or bytes.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

const char *kJson = R"({"systeminfo": "fake", "model": {"type": "fake"}, "transcription": [
  {"timestamps": {"from": "00:00:00,000", "to": "00:00:01,500"}, "offsets": {"from": 0, "to": 1500}, "text": " hello	world
"},
  {"timestamps": {"from": "00:00:01,500", "to": "00:00:03,250"}, "offsets": {"from": 1500, "to": 3250}, "text": " 你好 "}
]})";

void writeFile(const std::string &path, const std::string &content)
{
    std::ofstream(path, std::ios::binary) << content;
}

long countSetting()
{
    const char *count = std::getenv("KELVARION_FAKE_WHISPER_COUNT");
    return count ? std::atol(count) : 0;
}

// `count` segments of 10 ms each, in the recognizer's layout.
std::string segmentsJson(long count)
{
    std::string json = R"({"systeminfo": "fake", "model": {"type": "fake"}, "transcription": [)";
    for (long i = 0; i < count; ++i) {
        const std::string from = std::to_string(i * 10);
        const std::string to = std::to_string(i * 10 + 10);
        json += (i ? ",\n" : "\n");
        json += R"({"timestamps": {"from": "00:00:00,000", "to": "00:00:00,000"}, "offsets": {"from": )" + from
            + R"(, "to": )" + to + R"(}, "text": " a"})";
    }
    return json + "\n]}";
}

// What whisper-cli 1.9.1 prints when its model file is not a model, then its exit status.
int corruptModel()
{
    const char *lines[] = {
        "whisper_init_from_file_with_params_no_state: loading model from 'ggml-small.bin'",
        "whisper_init_with_params_no_state: use gpu    = 1",
        "whisper_init_with_params_no_state: flash attn = 1",
        "whisper_init_with_params_no_state: gpu_device = 0",
        "whisper_model_load: loading model",
        "whisper_model_load: n_vocab       = 1684955424",
        "whisper_model_load: adding 1684955424 extra tokens",
        "whisper_lang_str: unknown language id 100",
        "whisper_init_with_params_no_state: exception during model load: basic_string: construction from null is "
        "not valid",
        "whisper_init_with_params_no_state: failed to load model",
        "error: failed to initialize whisper context",
    };
    for (const char *line : lines)
        std::fprintf(stderr, "%s\n", line);
    return 3;
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = std::getenv("KELVARION_FAKE_WHISPER_MODE");
    const std::string m = mode ? mode : "ok";
    if (const char *argsFile = std::getenv("KELVARION_FAKE_WHISPER_ARGS")) {
        std::ofstream out(argsFile, std::ios::binary);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
    }
    std::string base;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-of") == 0)
            base = argv[i + 1];
    const std::string json = base + ".json";
    if (const char *pidFile = std::getenv("KELVARION_FAKE_WHISPER_PID"))
        writeFile(pidFile, std::to_string(::getpid()) + "\n");

    if (m == "ok") {
        writeFile(json, kJson);
        return 0;
    }
    if (m == "exit1-silent")
        return 1;
    if (m == "exit3-stderr") {
        std::fputs("whisper_init_from_file_with_params_no_state: failed to initialize whisper context\n", stderr);
        return 3;
    }
    if (m == "invalid-utf8-stderr") {
        std::fputs("\xff\xfe broken\n", stderr);
        return 1;
    }
    if (m == "no-json")
        return 0;
    if (m == "bad-json") {
        writeFile(json, "{\"systeminfo\": \"fake\", \"transcription\": [");
        return 0;
    }
    if (m == "flood" || m == "flood-fail" || m == "flood-fail-wide") {
        // Far more than a pipe holds: only a reader that drains both pipes lets us finish.
        const std::string line(1023, 'x');
        // 341 three-byte characters: a cut at a fixed byte count lands inside one.
        std::string wide;
        for (int i = 0; i < 341; ++i)
            wide += "\xe9\x94\x99";
        const std::string &errorLine = m == "flood-fail-wide" ? wide : line;
        for (int i = 0; i < 8192; ++i) {
            std::fprintf(stdout, "%s\n", line.c_str());
            std::fprintf(stderr, "%s\n", errorLine.c_str());
        }
        std::fputs("last line of standard error\n", stderr);
        if (m != "flood")
            return 1;
        writeFile(json, kJson);
        return 0;
    }
    if (m == "crash")
        std::abort();
    if (m == "segfault") {
        std::fputs("main: processing 'piece.wav' (16000 samples, 1.0 sec)\n", stderr);
        std::fflush(stderr);
        // The system's own end, also in a sanitizer build, whose handler would report and abort.
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    }
    if (m == "corrupt-model")
        return corruptModel();
    if (m == "no-tensors-then-wait") {
        // A model file that is only a header: whisper-cli 1.9.1 says so at once, then computes
        // for minutes before it aborts.
        std::fputs("whisper_model_load: loading model\n", stderr);
        std::fputs("whisper_model_load: no tensors loaded from model file\n", stderr);
        std::fflush(stderr);
        std::this_thread::sleep_for(std::chrono::minutes(10));
        return 134;
    }
    if (m == "segments") {
        writeFile(json, segmentsJson(countSetting()));
        return 0;
    }
    if (m == "big-json") {
        // A valid document of about the given size: the bulk is one long string.
        const long bytes = countSetting();
        writeFile(json, R"({"systeminfo": ")" + std::string(std::max(bytes, 0L), 'x') + R"(", "transcription": []})");
        return 0;
    }
    if (m == "late-json") {
        // Runs on long after its parent would have ended, then writes its output.
        std::this_thread::sleep_for(std::chrono::seconds(60));
        writeFile(json, kJson);
        return 0;
    }
    if (m == "slow" || m == "stubborn") {
        if (m == "stubborn")
            std::signal(SIGTERM, SIG_IGN);
        writeFile(json, kJson);
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return 0;
    }
    std::fprintf(stderr, "unknown mode %s\n", m.c_str());
    return 64;
}
