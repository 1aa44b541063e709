// This benchmark measures the decode speed of a 4096 x 4096 BMP at 24 and at 8
// bits per pixel, ours beside stb_image, the decoder one would otherwise pick:
// from memory (DecodeBitmap, stbi_load_from_memory) and from a file
// (ReadBitmapFile, stbi_load). Both must decode the same pixels; stb, as
// always, delivers its rows top-down. Beside the 24-bit file stands the least
// any decoder of it can cost: reading its bytes from the file and copying them
// once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stb/stb_image.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scene/bitmap.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The pictures' side must stay within maxSide, the limit handed to DecodeBitmap and
// ReadBitmapFile.
constexpr std::int32_t side = 4096;
constexpr std::int32_t maxSide = 16384;

// Appends the low size bytes of value, least significant first, as BMP fields are stored:
// Put(file, 40, 4) appends 40, 0, 0, 0.
void Put(Bytes& bytes, std::uint32_t value, int size)
{
    for (int byte = 0; byte < size; ++byte) bytes.push_back(value >> (8 * byte) & 0xFF);
}

// Returns a picture of noise, so that no row is like another.
Bytes Picture(unsigned bitCount)
{
    const std::uint32_t tableBytes = bitCount == 8 ? 256 * 4 : 0;
    // Rows are rounded up to a multiple of four bytes, as BMP requires. At this side nothing is
    // added: 4096 pixels take 12288 bytes at 24 bits and 4096 at 8.
    const std::uint32_t stride = (side * bitCount / 8 + 3) / 4 * 4;
    // Pixels start after the two headers and the colour table: at byte 54 for 24 bits, at 54 +
    // 1024 = 1078 for 8.
    const std::uint32_t offset = 14 + 40 + tableBytes;
    Bytes file = {'B', 'M'};
    Put(file, offset + stride * side, 4);
    Put(file, 0, 4);
    Put(file, offset, 4);
    // The positive height means that rows are stored bottom-up.
    for (std::uint32_t field : {40u, std::uint32_t(side), std::uint32_t(side)}) Put(file, field, 4);
    Put(file, 1, 2);
    Put(file, bitCount, 2);
    // In order: no compression, the size of the pixel data, two resolutions in pixels per metre,
    // and two colour counts, where 0 used colours stands for the full table of 256.
    for (std::uint32_t field : {0u, stride * side, 2835u, 2835u, 0u, 0u}) Put(file, field, 4);
    // The fixed seed gives the same picture on every run, so timings of different runs compare.
    std::uint32_t noise = 12345;
    // The comma advances the state first and then returns its bits 16 to 23, since the low bits of
    // such a generator repeat after short periods. The unsigned product wraps by definition.
    auto next = [&noise] { return noise = noise * 1103515245u + 12345u, noise >> 16 & 0xFF; };
    // Every fourth byte of the table is the entry's reserved one and stays 0, without drawing from
    // the generator.
    for (std::uint32_t entry = 0; entry < tableBytes; ++entry) file.push_back(entry % 4 == 3 ? 0 : next());
    for (std::uint32_t byte = 0; byte < stride * side; ++byte) file.push_back(static_cast<unsigned char>(next()));
    return file;
}

struct Sample {
    Bytes file;
    std::string path;
};

Sample samples[2];

// Builds the sample on first use, in memory and on disk, and returns the same one afterwards; an
// empty file marks a slot not yet built. The library may call a benchmark several times to settle
// its iteration count, so callers fetch the sample before their timed loop. Slot 1 holds 8 bits,
// slot 0 the other depth.
const Sample& SampleOf(unsigned bitCount)
{
    Sample& sample = samples[bitCount == 8];
    if (sample.file.empty()) {
        sample.file = Picture(bitCount);
        sample.path = "/tmp/kestravin-bench-" + std::to_string(bitCount) + ".bmp";
        std::FILE* out = std::fopen(sample.path.c_str(), "wb");
        if (!out || std::fwrite(sample.file.data(), 1, sample.file.size(), out) != sample.file.size()) std::abort();
        std::fclose(out);
    }
    return sample;
}

// Both decoders must agree before their speed means anything.
bool SameAsStb(const RgbImage& ours, const unsigned char* stb)
{
    // Rows are compared without padding, three bytes a pixel. Ours run bottom-up, so our row 0 is
    // held against stb's row 4095.
    const std::size_t row = static_cast<std::size_t>(ours.width) * 3;
    for (std::int32_t y = 0; y < ours.height; ++y)
        if (std::memcmp(ours.pixels + row * y, stb + row * (ours.height - 1 - y), row) != 0) return false;
    return true;
}

void CheckAgreement(benchmark::State& state, unsigned bitCount)
{
    const Sample& sample = SampleOf(bitCount);
    RgbImage* ours = nullptr;
    int width = 0, height = 0, channels = 0;
    unsigned char* stb = stbi_load_from_memory(sample.file.data(), static_cast<int>(sample.file.size()), &width,
                                               &height, &channels, 3);
    // The order of the tests matters: ours is dereferenced only after the decode succeeded, and
    // stb's pixels are read only once they are known to exist and the sizes match.
    if (DecodeBitmap(sample.file.data(), sample.file.size(), maxSide, &ours) != BitmapResult::Decoded || !stb ||
        width != ours->width || height != ours->height || !SameAsStb(*ours, stb))
        state.SkipWithError("the decoders disagree");
    stbi_image_free(stb);
    ReleaseRgbImage(ours);
}

// Counts pixels as items and decoded RGB bytes as bytes, not file bytes, so both depths are rated
// by the same output: 50331648 bytes an iteration.
void Count(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * side * side);
    state.SetBytesProcessed(state.iterations() * side * side * 3);
}

void DecodeBitmapFromMemory(benchmark::State& state)
{
    const unsigned bitCount = static_cast<unsigned>(state.range(0));
    // After a disagreement the timed loop below runs no iteration, so image is not dereferenced
    // there.
    CheckAgreement(state, bitCount);
    const Sample& sample = SampleOf(bitCount);
    for ([[maybe_unused]] auto _ : state) {
        RgbImage* image = nullptr;
        DecodeBitmap(sample.file.data(), sample.file.size(), maxSide, &image);
        benchmark::DoNotOptimize(image->pixels);
        ReleaseRgbImage(image);
    }
    Count(state);
}

void StbiLoadFromMemory(benchmark::State& state)
{
    const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
    for ([[maybe_unused]] auto _ : state) {
        int width, height, channels;
        unsigned char* pixels = stbi_load_from_memory(sample.file.data(), static_cast<int>(sample.file.size()),
                                                      &width, &height, &channels, 3);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    Count(state);
}

void ReadBitmapFileFromDisk(benchmark::State& state)
{
    const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
    for ([[maybe_unused]] auto _ : state) {
        RgbImage* image = nullptr;
        ReadBitmapFile(sample.path.c_str(), maxSide, &image);
        benchmark::DoNotOptimize(image->pixels);
        ReleaseRgbImage(image);
    }
    Count(state);
}

// Does the least a decoder of the file can do: reads its bytes in pieces small
// enough to stay in the cache and copies each piece once into a new buffer as
// large as the file.
void ReadAndCopyOnce(benchmark::State& state)
{
    const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
    const std::size_t size = sample.file.size();
    constexpr std::size_t pieceSize = 1 << 20;
    // The piece is allocated once, outside the timing, while the destination is allocated anew in
    // each iteration, as a decoder's picture is.
    std::vector<unsigned char> piece(pieceSize);
    for ([[maybe_unused]] auto _ : state) {
        const int descriptor = open(sample.path.c_str(), O_RDONLY | O_CLOEXEC);
        unsigned char* const copy = static_cast<unsigned char*>(std::malloc(size));
        for (std::size_t got = 0; got < size;) {
            // A read may return less than asked, so got advances by what arrived. With full reads
            // the 24-bit file of 50331702 bytes takes 49, the last of 54 bytes.
            const ssize_t count = read(descriptor, piece.data(), std::min(pieceSize, size - got));
            // This also ends the run when open failed, because reading from descriptor -1 returns
            // -1.
            if (count <= 0) std::abort();
            std::memcpy(copy + got, piece.data(), static_cast<std::size_t>(count));
            got += static_cast<std::size_t>(count);
        }
        close(descriptor);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
    Count(state);
}

void StbiLoadFromDisk(benchmark::State& state)
{
    const Sample& sample = SampleOf(static_cast<unsigned>(state.range(0)));
    for ([[maybe_unused]] auto _ : state) {
        int width, height, channels;
        unsigned char* pixels = stbi_load(sample.path.c_str(), &width, &height, &channels, 3);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    Count(state);
}

}  // namespace

// The benchmarks run side by side, format by format.
BENCHMARK(DecodeBitmapFromMemory)->ArgName("bits")->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(StbiLoadFromMemory)->ArgName("bits")->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeBitmapFromMemory)->ArgName("bits")->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(StbiLoadFromMemory)->ArgName("bits")->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBitmapFileFromDisk)->ArgName("bits")->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(StbiLoadFromDisk)->ArgName("bits")->Arg(24)->Unit(benchmark::kMillisecond);
// The floor is taken at 24 bits only, where the file is just 54 bytes larger than the decoded
// picture.
BENCHMARK(ReadAndCopyOnce)->ArgName("bits")->Arg(24)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBitmapFileFromDisk)->ArgName("bits")->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(StbiLoadFromDisk)->ArgName("bits")->Arg(8)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows; leaving here on others happens before any sample
    // file is written.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The files are shared between benchmarks, so they go only after the last one. A filter may
    // have left a depth unused, and its path is then empty.
    for (const Sample& sample : samples)
        if (!sample.path.empty()) std::remove(sample.path.c_str());
    return 0;
}
