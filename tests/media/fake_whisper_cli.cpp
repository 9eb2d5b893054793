// A stand-in for whisper-cli in unit tests. KELVARION_FAKE_WHISPER_MODE picks the behaviour;
// KELVARION_FAKE_WHISPER_ARGS, when set, names a file that receives the arguments, one a line.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
