// libFuzzer target for the host state reader. Build and run (clang):
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLT_FUZZ=ON
//   cmake --build build-fuzz --target lt_libfuzzer_state
//   build-fuzz/lt_libfuzzer_state -timeout=5 -max_total_time=600 tests/data/state-corpus
// New inputs go into the corpus folder; keep the small ones that add coverage
// (the corpus test replays every file there).

#include "support/StateEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return lt::test::readHostState(data, size);
}
