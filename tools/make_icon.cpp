// Paints the program's icon, the pavilion with its pyramid and a fan on the
// scene's dark blue, and writes it as an RGBA PNG: make_icon SIZE FILE; or
// as a Windows icon holding it at the sizes Windows shows: make_icon --ico
// FILE; or at the right of the white 150 x 57 header of an installer's
// pages, as a 24-bit BMP: make_icon --header FILE.
//
// Shapes are given in a unit square (y down) and sampled 8 × 8 times per
// pixel for smooth edges. Only +, -, * and / are used on floats and zlib
// compresses at a fixed level, so a run writes the same bytes every time.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int samplesPerAxis = 8;
constexpr int smallestSize = 16;
constexpr int largestSize = 1024;

struct Point {
    float x, y;
};

struct Colour {
    float r, g, b;
};

struct Triangle {
    Point a, b, c;
    Colour colour;
};

// The background is the dark blue of the scene's sky, lighter at the top.
constexpr Colour skyTop{0.30f, 0.30f, 0.66f};
constexpr Colour skyBottom{0.13f, 0.13f, 0.36f};
constexpr Colour grass{0.27f, 0.48f, 0.15f};
constexpr float grassTop = 0.78f;

float Cross(Point o, Point p, Point q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); }

bool Inside(const Triangle& t, Point p)
{
    const float ab = Cross(t.a, t.b, p);
    const float bc = Cross(t.b, t.c, p);
    const float ca = Cross(t.c, t.a, p);
    return (ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0);
}

void AddQuad(std::vector<Triangle>& shapes, Point topLeft, Point bottomRight, Colour colour)
{
    const Point topRight{bottomRight.x, topLeft.y};
    const Point bottomLeft{topLeft.x, bottomRight.y};
    shapes.push_back({topLeft, topRight, bottomRight, colour});
    shapes.push_back({topLeft, bottomRight, bottomLeft, colour});
}

// Adds blades in the shape the scene's fans have: thin triangles, one edge from
// the hub along the blade's direction, a quarter turn apart.
void AddFan(std::vector<Triangle>& shapes, Point hub, float length, Colour colour)
{
    const Point directions[] = {{0.94f, -0.34f}, {0.34f, 0.94f}, {-0.94f, 0.34f}, {-0.34f, -0.94f}};
    const float width = length / 3.5f;
    for (Point d : directions) {
        const Point tip{hub.x + d.x * length, hub.y + d.y * length};
        const Point side{tip.x - d.y * width, tip.y + d.x * width};
        shapes.push_back({hub, side, tip, colour});
    }
}

// Returns the pavilion's shapes back to front: what comes later covers what
// came before.
std::vector<Triangle> Pavilion()
{
    std::vector<Triangle> shapes;
    const Colour stone{0.62f, 0.66f, 0.76f};
    const Colour stoneShade{0.45f, 0.48f, 0.58f};
    AddQuad(shapes, {0.24f, 0.47f}, {0.33f, 0.80f}, stone);
    AddQuad(shapes, {0.67f, 0.47f}, {0.76f, 0.80f}, stoneShade);
    AddQuad(shapes, {0.17f, 0.41f}, {0.83f, 0.48f}, stone);
    shapes.push_back({{0.30f, 0.48f}, {0.70f, 0.48f}, {0.50f, 0.62f}, {0.70f, 0.30f, 0.18f}});
    shapes.push_back({{0.22f, 0.41f}, {0.50f, 0.41f}, {0.50f, 0.13f}, {0.88f, 0.74f, 0.48f}});
    shapes.push_back({{0.50f, 0.41f}, {0.78f, 0.41f}, {0.50f, 0.13f}, {0.66f, 0.54f, 0.33f}});
    AddFan(shapes, {0.50f, 0.68f}, 0.19f, {0.35f, 0.85f, 0.90f});
    return shapes;
}

// Returns whether a point is on the rounded square the icon sits on, which
// leaves a margin for the desktop's own shadows.
bool InBackground(Point p)
{
    constexpr float margin = 0.04f;
    constexpr float radius = 0.16f;
    const float lo = margin + radius;
    const float hi = 1.0f - margin - radius;
    const float cx = p.x < lo ? lo : (p.x > hi ? hi : p.x);
    const float cy = p.y < lo ? lo : (p.y > hi ? hi : p.y);
    const float dx = p.x - cx;
    const float dy = p.y - cy;
    return p.x >= margin && p.x <= 1.0f - margin && p.y >= margin && p.y <= 1.0f - margin &&
           dx * dx + dy * dy <= radius * radius;
}

Colour Sample(const std::vector<Triangle>& shapes, Point p)
{
    Colour colour = p.y >= grassTop ? grass
                                    : Colour{skyTop.r + (skyBottom.r - skyTop.r) * p.y,
                                             skyTop.g + (skyBottom.g - skyTop.g) * p.y,
                                             skyTop.b + (skyBottom.b - skyTop.b) * p.y};
    for (const Triangle& t : shapes)
        if (Inside(t, p)) colour = t.colour;
    return colour;
}

std::uint8_t ToByte(float value)
{
    const float scaled = value * 255.0f + 0.5f;
    return static_cast<std::uint8_t>(scaled < 0 ? 0 : (scaled > 255 ? 255 : scaled));
}

// Paints the icon as rows of straight (not premultiplied) RGBA, top row first.
std::vector<std::uint8_t> Paint(int size)
{
    const std::vector<Triangle> shapes = Pavilion();
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(size) * size * 4);
    const float step = 1.0f / (static_cast<float>(size) * samplesPerAxis);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Colour sum{0, 0, 0};
            int covered = 0;
            for (int sy = 0; sy < samplesPerAxis; ++sy) {
                for (int sx = 0; sx < samplesPerAxis; ++sx) {
                    const Point p{(static_cast<float>(x * samplesPerAxis + sx) + 0.5f) * step,
                                  (static_cast<float>(y * samplesPerAxis + sy) + 0.5f) * step};
                    if (!InBackground(p)) continue;
                    const Colour c = Sample(shapes, p);
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b};
                    ++covered;
                }
            }
            const float n = covered ? static_cast<float>(covered) : 1.0f;
            rgba.push_back(ToByte(sum.r / n));
            rgba.push_back(ToByte(sum.g / n));
            rgba.push_back(ToByte(sum.b / n));
            rgba.push_back(ToByte(static_cast<float>(covered) / (samplesPerAxis * samplesPerAxis)));
        }
    }
    return rgba;
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    PutBig32(out, static_cast<std::uint32_t>(crc));
}

bool EncodePng(int size, const std::vector<std::uint8_t>& rgba, std::vector<std::uint8_t>& png)
{
    std::vector<std::uint8_t> header;
    PutBig32(header, static_cast<std::uint32_t>(size));
    PutBig32(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace

    // Every row has filter type 0 (none).
    const std::size_t rowBytes = static_cast<std::size_t>(size) * 4;
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + static_cast<long>(y * rowBytes),
                   rgba.begin() + static_cast<long>((y + 1) * rowBytes));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    packed.resize(packedSize);

    png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", {});
    return true;
}

void PutLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Encodes an .ico whose images are PNGs, as Windows reads them since Vista.
bool EncodeIco(std::vector<std::uint8_t>& ico)
{
    constexpr int icoSizes[] = {16, 24, 32, 48, 64, 256};
    constexpr std::uint32_t headerBytes = 6;
    constexpr std::uint32_t entryBytes = 16;
    constexpr int count = sizeof icoSizes / sizeof icoSizes[0];
    std::vector<std::uint8_t> images;
    ico.clear();
    PutLittle(ico, 0, 2);
    PutLittle(ico, 1, 2);  // an icon, not a cursor
    PutLittle(ico, count, 2);
    for (int size : icoSizes) {
        std::vector<std::uint8_t> png;
        if (!EncodePng(size, Paint(size), png)) return false;
        ico.push_back(static_cast<std::uint8_t>(size % 256));  // 0 means 256
        ico.push_back(static_cast<std::uint8_t>(size % 256));
        ico.insert(ico.end(), {0, 0});  // no palette, reserved
        PutLittle(ico, 1, 2);           // planes
        PutLittle(ico, 32, 2);          // bits per pixel
        PutLittle(ico, static_cast<std::uint32_t>(png.size()), 4);
        PutLittle(ico, headerBytes + entryBytes * count + static_cast<std::uint32_t>(images.size()), 4);
        images.insert(images.end(), png.begin(), png.end());
    }
    ico.insert(ico.end(), images.begin(), images.end());
    return true;
}

// Encodes the icon over white, right-aligned and centred in height, in the rows
// of a 24-bit BMP (bottom row first, each padded to 4 bytes).
bool EncodeHeader(std::vector<std::uint8_t>& bmp)
{
    constexpr int width = 150;
    constexpr int height = 57;
    constexpr int margin = 2;
    constexpr int iconSize = height - 2 * margin;
    constexpr int iconLeft = width - margin - iconSize;
    constexpr std::uint32_t headersBytes = 14 + 40;
    constexpr std::uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
    const std::vector<std::uint8_t> icon = Paint(iconSize);
    bmp = {'B', 'M'};
    PutLittle(bmp, headersBytes + rowBytes * height, 4);
    PutLittle(bmp, 0, 4);
    PutLittle(bmp, headersBytes, 4);
    PutLittle(bmp, 40, 4);
    PutLittle(bmp, width, 4);
    PutLittle(bmp, height, 4);
    PutLittle(bmp, 1, 2);                                          // planes
    PutLittle(bmp, 24, 2);                                         // bits per pixel
    for (int field = 0; field < 6; ++field) PutLittle(bmp, 0, 4);  // no compression, sizes and colours left open
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const int iconX = x - iconLeft;
            const int iconY = y - margin;
            const bool inIcon = iconX >= 0 && iconX < iconSize && iconY >= 0 && iconY < iconSize;
            const std::uint8_t* rgba =
                inIcon ? &icon[static_cast<std::size_t>(iconY * iconSize + iconX) * 4] : nullptr;
            for (int channel = 2; channel >= 0; --channel) {
                const int alpha = rgba ? rgba[3] : 0;
                const int value = rgba ? rgba[channel] : 0;
                bmp.push_back(static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255));
            }
        }
        bmp.insert(bmp.end(), rowBytes - width * 3, 0);
    }
    return true;
}

bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char* argv[])
{
    const std::string kind = argc == 3 ? argv[1] : "";
    if (kind == "--ico" || kind == "--header") {
        std::vector<std::uint8_t> bytes;
        if (!(kind == "--ico" ? EncodeIco(bytes) : EncodeHeader(bytes)) || !WriteFile(argv[2], bytes)) {
            std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < smallestSize || size > largestSize) {
        std::fprintf(
            stderr, "usage: make_icon SIZE FILE (SIZE %d to %d) | make_icon --ico FILE | make_icon --header FILE\n",
            smallestSize, largestSize);
        return 2;
    }
    std::vector<std::uint8_t> png;
    if (!EncodePng(size, Paint(size), png) || !WriteFile(argv[2], png)) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
