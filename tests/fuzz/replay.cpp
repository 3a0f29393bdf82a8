// Replays found inputs through a fuzz target's entry point, as libFuzzer
// runs one input: "fuzz_replay <target> <file or folder>...". The empty
// input runs first, then each file in name order (a folder's files, not its
// subfolders); a missing folder holds no inputs. A fault stops the program
// as it stops a fuzzing run, after the name of the input that caused it.
#include "tests/fuzz/replay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

const fuzzing::TReplayTarget* FindTarget(const char* name) {
    for (size_t i = 0; i < fuzzing::kReplayTargetCount; ++i)
        if (std::strcmp(fuzzing::kReplayTargets[i].Name, name) == 0)
            return &fuzzing::kReplayTargets[i];
    return nullptr;
}

// The files a command-line argument names: itself, or a folder's files.
void AddInputs(const std::filesystem::path& path, std::vector<std::filesystem::path>& inputs) {
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) {
        inputs.push_back(path);
        return;
    }
    if (!std::filesystem::is_directory(path, error)) return;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path, error))
        if (entry.is_regular_file(error)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    inputs.insert(inputs.end(), files.begin(), files.end());
}

bool ReadInput(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    const fuzzing::TReplayTarget* target = argc >= 2 ? FindTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: fuzz_replay <target> <file or folder>...\ntargets:");
        for (size_t i = 0; i < fuzzing::kReplayTargetCount; ++i)
            std::fprintf(stderr, " %s", fuzzing::kReplayTargets[i].Name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i) AddInputs(argv[i], inputs);
    std::printf("%s: the empty input\n", target->Name);
    std::fflush(stdout);
    target->TestOneInput(reinterpret_cast<const uint8_t*>(""), 0);
    for (const std::filesystem::path& path : inputs) {
        std::string bytes;
        if (!ReadInput(path, bytes)) {
            std::fprintf(stderr, "%s: cannot read %s\n", target->Name, path.c_str());
            return 1;
        }
        std::printf("%s: %s (%zu bytes)\n", target->Name, path.c_str(), bytes.size());
        std::fflush(stdout);
        target->TestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%s: %zu inputs replayed\n", target->Name, inputs.size() + 1);
    return 0;
}
