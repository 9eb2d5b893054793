// kelvarion_make_test_model OUT.bin: writes the tiny random-weight Whisper model used by tests
// and benchmarks.
#include "GgmlTestModel.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvarion_make_test_model OUT.bin\n");
        return 2;
    }
    std::string error;
    if (!kvtest::writeGgmlTestModel(argv[1], &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}
