// The libFuzzer binary of one target, chosen by FUZZ_TARGET (a function of fuzz/FuzzTargets.h).
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::FUZZ_TARGET(data, size);
}
