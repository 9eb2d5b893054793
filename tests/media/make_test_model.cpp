// kelvarion_make_test_model OUT.bin [tiny|base|small]: writes the random-weight Whisper model
// used by tests (tiny, the default) and benchmarks (base or small widths for a recognizer that
// does real work).
#include "GgmlTestModel.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    const auto size = kvtest::ggmlModelSizeNamed(argc == 3 ? argv[2] : "tiny");
    if (argc < 2 || argc > 3 || !size) {
        std::fprintf(stderr, "usage: kelvarion_make_test_model OUT.bin [tiny|base|small]\n");
        return 2;
    }
    std::string error;
    if (!kvtest::writeGgmlTestModel(argv[1], &error, *size)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
