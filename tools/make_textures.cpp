// Paints the viewer's six textures and writes them as 24-bit uncompressed
// BMPs: make_textures [folder], folder "img" by default.
//
// Each picture has its own hue so that a screenshot or a pixel probe tells
// which texture is where. Each file has this mean colour (R, G, B):
//   img.bmp   grass, ground               (69, 123, 38)
//   img2.bmp  slate blocks, pillars/roof  (109, 118, 141)
//   img6.bmp  terracotta tiles, gables    (142, 61, 36)
//   img4.bmp  teal striped metal, fans    (42, 130, 142)
//   mir.bmp   violet marble, unused       (135, 75, 155)
//   pir.bmp   sandstone blocks, pyramid   (199, 167, 107)
//
// Only +, -, *, / and floor are used on floats (no libm transcendentals),
// and the noise comes from an integer hash with fixed seeds, so the files
// come out byte for byte the same on every run (the build also turns off
// fused multiply-add, see tools/CMakeLists.txt).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int textureSize = 256;

struct Colour {
    float r, g, b;
};

// A picture keeps pixel (x, y) at y * size + x, y = 0 the bottom row, as the
// BMP stores it.
struct Picture {
    std::vector<Colour> pixels = std::vector<Colour>(std::size_t{textureSize} * textureSize);
};

Colour Mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

float Fract(float x) { return x - std::floor(x); }

float SmoothStep(float t) { return t * t * (3.0f - 2.0f * t); }

// Returns 1 on the line, falling to 0 at `width` away from it on either side.
float Ridge(float distance, float width)
{
    float t = 1.0f - distance / width;
    return t > 0.0f ? SmoothStep(t) : 0.0f;
}

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Returns a hash of the point, uniform in [0, 1).
float HashUnit(std::uint32_t x, std::uint32_t y, std::uint32_t seed)
{
    return static_cast<float>(Hash(x, y, seed) >> 8) / 16777216.0f;
}

// Returns smooth value noise on a lattice of `cellsX` by `cellsY` cells across
// the picture, wrapping so the texture tiles; u, v in [0, 1).
float ValueNoise(float u, float v, int cellsX, int cellsY, std::uint32_t seed)
{
    float x = u * static_cast<float>(cellsX);
    float y = v * static_cast<float>(cellsY);
    int x0 = static_cast<int>(std::floor(x));
    int y0 = static_cast<int>(std::floor(y));
    float tx = SmoothStep(x - static_cast<float>(x0));
    float ty = SmoothStep(y - static_cast<float>(y0));
    auto corner = [&](int cx, int cy) {
        return HashUnit(static_cast<std::uint32_t>(((cx % cellsX) + cellsX) % cellsX),
                        static_cast<std::uint32_t>(((cy % cellsY) + cellsY) % cellsY), seed);
    };
    float bottom = corner(x0, y0) + (corner(x0 + 1, y0) - corner(x0, y0)) * tx;
    float top = corner(x0, y0 + 1) + (corner(x0 + 1, y0 + 1) - corner(x0, y0 + 1)) * tx;
    return bottom + (top - bottom) * ty;
}

// Returns octaves of value noise from `cells` cells upwards, in [0, 1).
float Fbm(float u, float v, int cells, int octaves, std::uint32_t seed)
{
    float sum = 0.0f;
    float amplitude = 0.5f;
    float total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += amplitude * ValueNoise(u, v, cells << octave, cells << octave, seed + octave);
        total += amplitude;
        amplitude *= 0.5f;
    }
    return sum / total;
}

// A block is one of a wall of blocks `blockWidth` x `blockHeight` pixels, every
// other course shifted by half a block.
struct Block {
    // These say which block the pixel is in.
    int column, row;
    // The nearest joint is this many pixels away.
    float edgeDistance;
};

Block FindBlock(int x, int y, int blockWidth, int blockHeight)
{
    int row = y / blockHeight;
    int shifted = x + (row % 2) * blockWidth / 2;
    int column = (shifted / blockWidth) % (textureSize / blockWidth);
    int inX = shifted % blockWidth;
    int inY = y % blockHeight;
    int nearestX = inX < blockWidth - 1 - inX ? inX : blockWidth - 1 - inX;
    int nearestY = inY < blockHeight - 1 - inY ? inY : blockHeight - 1 - inY;
    return {column, row, static_cast<float>(nearestX < nearestY ? nearestX : nearestY)};
}

template <typename Painter>
Picture Paint(Painter painter)
{
    Picture picture;
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            picture.pixels[y * textureSize + x] = painter(x, y);
        }
    }
    return picture;
}

float Unit(int pixel) { return (static_cast<float>(pixel) + 0.5f) / textureSize; }

// Paints a meadow: patches of light and dark green with fine upright blades.
Colour PaintGrass(int x, int y)
{
    float u = Unit(x), v = Unit(y);
    float patches = Fbm(u, v, 4, 4, 11);
    float blades = ValueNoise(u, v, 128, 16, 12);
    float speck = HashUnit(x, y, 13);
    Colour dark{38, 88, 24}, light{104, 162, 54}, dry{150, 160, 70};
    Colour c = Mix(dark, light, SmoothStep(patches) * 0.6f + blades * 0.4f);
    c = Mix(c, dry, Ridge(1.0f - Fbm(u, v, 2, 3, 14), 0.35f) * 0.5f);
    return Scale(c, 0.85f + 0.3f * speck);
}

// Paints slate-blue granite ashlar with dark mortar and speckled grain.
Colour PaintStone(int x, int y)
{
    Block block = FindBlock(x, y, 64, 32);
    float tone = HashUnit(block.column, block.row, 21);
    float grain = Fbm(Unit(x), Unit(y), 16, 3, 22);
    float speck = HashUnit(x, y, 23);
    Colour base = Mix(Colour{92, 104, 132}, Colour{138, 148, 172}, tone);
    Colour c = Scale(base, 0.8f + 0.4f * grain);
    if (speck > 0.93f) c = Mix(c, Colour{215, 220, 232}, 0.6f);
    if (speck < 0.05f) c = Scale(c, 0.6f);
    Colour mortar{56, 60, 72};
    return Mix(c, mortar, Ridge(block.edgeDistance, 2.5f));
}

// Paints hanging clay tiles with rounded lower edges (towards t = 1, the
// gable's tip), each tile a slightly different fired red.
Colour PaintTiles(int x, int y)
{
    constexpr int tileWidth = 32, tileHeight = 32;
    int row = y / tileHeight;
    int shifted = x + (row % 2) * tileWidth / 2;
    int column = (shifted / tileWidth) % (textureSize / tileWidth);
    float across = (static_cast<float>(shifted % tileWidth) + 0.5f) / tileWidth * 2.0f - 1.0f;
    float down = (static_cast<float>(y % tileHeight) + 0.5f) / tileHeight;
    // The tile ends in a semicircle; beyond it the shadowed tile below shows.
    float edge = 0.75f + 0.25f * (1.0f - across * across);
    float tone = HashUnit(column, row, 31);
    Colour fired = Mix(Colour{150, 58, 36}, Colour{200, 92, 54}, tone);
    float grain = Fbm(Unit(x), Unit(y), 32, 2, 32);
    Colour c = Scale(fired, (0.85f + 0.25f * grain) * (1.05f - 0.3f * down));
    if (down > edge) c = Scale(c, 0.45f);
    return Mix(c, Colour{70, 28, 18}, Ridge(1.0f - (across < 0 ? -across : across), 0.12f));
}

// Paints brushed teal-painted metal with broad diagonal stripes.
Colour PaintBlades(int x, int y)
{
    float u = Unit(x), v = Unit(y);
    float brushed = ValueNoise(u, v, 4, 256, 41);
    float stripe = Fract((u + v) * 3.0f);
    Colour light{52, 160, 168}, dark{26, 96, 112};
    Colour c = stripe < 0.5f ? light : dark;
    c = Scale(c, 0.85f + 0.3f * brushed);
    // A bright lip along each stripe's leading edge catches the light.
    return Mix(c, Colour{170, 225, 225}, Ridge(stripe < 0.5f ? stripe : stripe - 0.5f, 0.03f) * 0.6f);
}

// Paints violet marble: light veins bent by turbulence.
Colour PaintMarble(int x, int y)
{
    float u = Unit(x), v = Unit(y);
    float turbulence = Fbm(u, v, 4, 5, 51);
    float band = Fract(u * 2.0f + v * 3.0f + turbulence * 2.5f);
    float vein = Ridge(band < 0.5f ? band : 1.0f - band, 0.12f);
    Colour body = Mix(Colour{96, 42, 120}, Colour{150, 80, 170}, Fbm(u, v, 8, 3, 52));
    return Mix(body, Colour{228, 196, 236}, vein * 0.85f);
}

// Paints large sandstone blocks with wind-worn strata and sandy grain.
Colour PaintSandstone(int x, int y)
{
    Block block = FindBlock(x, y, 128, 64);
    float u = Unit(x), v = Unit(y);
    float tone = HashUnit(block.column, block.row, 61);
    float layer = Fract(v * 12.0f + Fbm(u, v, 4, 3, 62) * 1.2f);
    float strata = layer < 0.5f ? 2.0f * layer : 2.0f - 2.0f * layer;
    float sand = HashUnit(x, y, 63);
    Colour base = Mix(Colour{196, 156, 92}, Colour{226, 194, 128}, tone);
    Colour c = Scale(base, 0.88f + 0.12f * SmoothStep(strata) + 0.1f * (sand - 0.5f));
    return Mix(c, Colour{120, 90, 52}, Ridge(block.edgeDistance, 2.0f));
}

unsigned char ToByte(float value)
{
    float rounded = std::floor(value + 0.5f);
    return static_cast<unsigned char>(rounded < 0.0f ? 0.0f : rounded > 255.0f ? 255.0f : rounded);
}

void PutLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Encodes the file header, a 40-byte info header, then the rows bottom-up in
// BGR order, each padded to a multiple of 4 bytes.
std::vector<unsigned char> EncodeBmp(const Picture& picture)
{
    const std::uint32_t rowBytes = (textureSize * 3 + 3) / 4 * 4;
    const std::uint32_t dataBytes = rowBytes * textureSize;
    std::vector<unsigned char> out{'B', 'M'};
    PutLittleEndian(out, 14 + 40 + dataBytes, 4);
    PutLittleEndian(out, 0, 4);        // reserved
    PutLittleEndian(out, 14 + 40, 4);  // pixel data offset
    PutLittleEndian(out, 40, 4);       // info header size
    PutLittleEndian(out, textureSize, 4);
    PutLittleEndian(out, textureSize, 4);  // positive: bottom-up
    PutLittleEndian(out, 1, 2);            // planes
    PutLittleEndian(out, 24, 2);           // bits per pixel
    PutLittleEndian(out, 0, 4);            // no compression
    PutLittleEndian(out, dataBytes, 4);
    PutLittleEndian(out, 2835, 4);  // 72 dpi
    PutLittleEndian(out, 2835, 4);
    PutLittleEndian(out, 0, 4);  // no colour table
    PutLittleEndian(out, 0, 4);
    for (int y = 0; y < textureSize; ++y) {
        for (int x = 0; x < textureSize; ++x) {
            Colour c = picture.pixels[y * textureSize + x];
            out.push_back(ToByte(c.b));
            out.push_back(ToByte(c.g));
            out.push_back(ToByte(c.r));
        }
        out.resize(out.size() + (rowBytes - textureSize * 3), 0);
    }
    return out;
}

// Writes the file and prints its mean colour; false if it cannot be written.
bool WriteBmp(const std::string& path, const Picture& picture)
{
    std::vector<unsigned char> bytes = EncodeBmp(picture);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::perror(path.c_str());
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (!written) {
        std::perror(path.c_str());
        return false;
    }
    double sum[3] = {0, 0, 0};
    for (Colour c : picture.pixels) {
        sum[0] += ToByte(c.r);
        sum[1] += ToByte(c.g);
        sum[2] += ToByte(c.b);
    }
    double count = static_cast<double>(picture.pixels.size());
    std::printf("%s: mean RGB (%.0f, %.0f, %.0f)\n", path.c_str(), sum[0] / count, sum[1] / count, sum[2] / count);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [output folder]\n", argv[0]);
        return 2;
    }
    std::string folder = argc == 2 ? argv[1] : "img";
    bool ok = WriteBmp(folder + "/img.bmp", Paint(PaintGrass));
    ok = WriteBmp(folder + "/img2.bmp", Paint(PaintStone)) && ok;
    ok = WriteBmp(folder + "/img6.bmp", Paint(PaintTiles)) && ok;
    ok = WriteBmp(folder + "/img4.bmp", Paint(PaintBlades)) && ok;
    ok = WriteBmp(folder + "/mir.bmp", Paint(PaintMarble)) && ok;
    ok = WriteBmp(folder + "/pir.bmp", Paint(PaintSandstone)) && ok;
    return ok ? 0 : 1;
}
