// Writes a plausible DK4_save.dat for trying the program without the game, and for the end-to-end tests.
// Usage: make_sample_save PATH
#include <cstdint>
#include <cstdio>
#include <vector>

#include "save/layout.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
        return 2;
    }
    // The game's file is larger than the part we know; the rest is filled with a stable pattern.
    std::vector<std::uint8_t> bytes(32768);
    std::uint32_t x = 20260101u;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    // Section times in thousandths: DESERT, MOUNTAIN, SNOWY, RIVIERA, best first.
    const std::uint32_t times[save::kRecordCount] = {75123, 76480, 78002, 123045, 125310, 126999,
                                                     100000, 101250, 104870, 60000, 61345, 62210};
    for (int i = 0; i < save::kRecordCount; ++i)
        for (int k = 0; k < save::kRecordSize; ++k)
            bytes[static_cast<std::size_t>(save::recordOffset(i) + k)] = static_cast<std::uint8_t>(times[i] >> (8 * k));
    bytes[save::kYearOffset] = 4;
    const std::uint8_t cars[4] = {0x41, 0x03, 0x01, 0x10};  // COROLLA, ST205, 037, DELTA 16V, EVO III, Impreza WRC
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(save::kCarByteOffsets[static_cast<std::size_t>(i)])] = cars[i];
    for (auto offset : save::kSuperSsOffsets) bytes[static_cast<std::size_t>(offset)] = 0x00;

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
