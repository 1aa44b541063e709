#include "gl1es/glu_mipmaps.h"

#include <cmath>
#include <cstring>

namespace gl1es {

namespace {

// Returns the nearer power of two, rounding up from one and a half, as GLU
// does.
int NearestPower(int value)
{
    int power = 1;
    for (;;) {
        if (value == 1) return power;
        if (value == 3) return power * 4;
        value >>= 1;
        power *= 2;
    }
}

// A source holds the pixels of a level GLU reads: `components` bytes each,
// rows `rowBytes` apart.
struct Source {
    int width, height, components;
    std::size_t rowBytes;
    const unsigned char* pixels;

    const unsigned char* At(int x, int y) const
    {
        return pixels + y * rowBytes + static_cast<std::size_t>(x) * components;
    }
};

// Halves a level along its one side longer than 1, each pixel the average of
// two, rounded down.
void HalveLine(const Source& in, MipLevel& out)
{
    const bool alongRow = in.height == 1;
    const int count = alongRow ? in.width / 2 : in.height / 2;
    for (int i = 0; i < count; ++i) {
        const unsigned char* a = alongRow ? in.At(2 * i, 0) : in.At(0, 2 * i);
        const unsigned char* b = alongRow ? in.At(2 * i + 1, 0) : in.At(0, 2 * i + 1);
        for (int k = 0; k < in.components; ++k) out.pixels[i * in.components + k] = (a[k] + b[k]) / 2;
    }
}

// Halves a level along both sides, each pixel the average of two by two,
// rounded to nearest.
void Halve(const Source& in, MipLevel& out)
{
    out.width = in.width > 1 ? in.width / 2 : 1;
    out.height = in.height > 1 ? in.height / 2 : 1;
    out.pixels.assign(static_cast<std::size_t>(out.width) * out.height * in.components, 0);
    if (in.width == 1 || in.height == 1) {
        HalveLine(in, out);
        return;
    }
    unsigned char* to = out.pixels.data();
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned char* top = in.At(2 * x, 2 * y);
            const unsigned char* bottom = in.At(2 * x, 2 * y + 1);
            for (int k = 0; k < in.components; ++k) {
                const int c = in.components;
                *to++ = static_cast<unsigned char>((top[k] + top[k + c] + bottom[k] + bottom[k + c] + 2) / 4);
            }
        }
    }
}

// A span is the stretch of input pixels one output pixel covers along a side:
// from `low` + `lowPart` to `high` + `highPart`, in GLU's steps.
struct Span {
    int low = 0, high = 0;
    float lowPart = 0, highPart = 0;

    void Start(int whole, float part)
    {
        low = 0;
        lowPart = 0;
        high = whole;
        highPart = part;
    }

    void Step(int whole, float part)
    {
        low = high;
        lowPart = highPart;
        high += whole;
        highPart += part;
        if (highPart > 1) {
            highPart -= 1.0f;
            ++high;
        }
    }
};

// The scaler is GLU's box filter: each output pixel is the mean of the input
// area it covers, the partly covered pixels at the box's sides weighted by
// their covered share, in single precision and in GLU's order of sums, and
// rounded down.
class BoxScaler {
public:
    BoxScaler(const Source& in, MipLevel& out) : in_(in), out_(out) {}

    void Run()
    {
        const float convY = static_cast<float>(in_.height) / out_.height;
        const float convX = static_cast<float>(in_.width) / out_.width;
        const int convYWhole = static_cast<int>(std::floor(convY));
        const int convXWhole = static_cast<int>(std::floor(convX));
        area_ = convX * convY;
        y_.Start(convYWhole, convY - convYWhole);
        for (int i = 0; i < out_.height; ++i) {
            if (y_.high >= in_.height) y_.high = in_.height - 1;
            x_.Start(convXWhole, convX - convXWhole);
            for (int j = 0; j < out_.width; ++j) {
                WritePixel(j, i);
                x_.Step(convXWhole, convX - convXWhole);
                // GLU keeps the box's width at the right edge.
                if (x_.high > in_.width - 1) {
                    const int delta = x_.high - in_.width + 1;
                    x_.low -= delta;
                    x_.high -= delta;
                }
            }
            y_.Step(convYWhole, convY - convYWhole);
        }
    }

private:
    // GLU also reads a pixel past the picture's edge, with no weight.
    void Add(int x, int y, float weight)
    {
        if (weight == 0) return;
        const unsigned char* p = in_.At(x, y);
        for (int k = 0; k < in_.components; ++k) totals_[k] += p[k] * weight;
    }

    // Adds a row of the box, its end pixels partly covered.
    void AddRow(int y, float weight)
    {
        Add(x_.low, y, weight * (1 - x_.lowPart));
        for (int x = x_.low + 1; x < x_.high; ++x) Add(x, y, weight);
        Add(x_.high, y, weight * x_.highPart);
    }

    void AddColumn(int x, float weight)
    {
        Add(x, y_.low, (1 - y_.lowPart) * weight);
        for (int y = y_.low + 1; y < y_.high; ++y) Add(x, y, weight);
        Add(x, y_.high, weight * y_.highPart);
    }

    void WritePixel(int j, int i)
    {
        for (float& total : totals_) total = 0;
        if (y_.high > y_.low && x_.high > x_.low) {
            AddRow(y_.low, 1 - y_.lowPart);
            AddRow(y_.high, y_.highPart);
            for (int y = y_.low + 1; y < y_.high; ++y) {
                const unsigned char* left = in_.At(x_.low, y);
                const unsigned char* right = in_.At(x_.high, y);
                for (int k = 0; k < in_.components; ++k)
                    totals_[k] += left[k] * (1 - x_.lowPart) + right[k] * x_.highPart;
            }
        } else if (y_.high > y_.low) {
            AddColumn(x_.low, x_.highPart - x_.lowPart);
        } else if (x_.high > x_.low) {
            AddRow(y_.low, y_.highPart - y_.lowPart);
        } else {
            Add(x_.low, y_.low, (y_.highPart - y_.lowPart) * (x_.highPart - x_.lowPart));
        }
        for (int y = y_.low + 1; y < y_.high; ++y)
            for (int x = x_.low + 1; x < x_.high; ++x) Add(x, y, 1);
        unsigned char* to = &out_.pixels[(static_cast<std::size_t>(i) * out_.width + j) * in_.components];
        for (int k = 0; k < in_.components; ++k) to[k] = static_cast<unsigned char>(totals_[k] / area_);
    }

    const Source& in_;
    MipLevel& out_;
    Span x_, y_;
    float totals_[4] = {};
    float area_ = 1;
};

MipLevel Scale(const Source& in, int width, int height)
{
    MipLevel out{width, height, {}};
    if (in.width == 2 * width && in.height == 2 * height) {
        Halve(in, out);
        return out;
    }
    out.pixels.assign(static_cast<std::size_t>(width) * height * in.components, 0);
    BoxScaler(in, out).Run();
    return out;
}

MipLevel Copy(const Source& in)
{
    MipLevel out{in.width, in.height, {}};
    const std::size_t row = static_cast<std::size_t>(in.width) * in.components;
    out.pixels.resize(row * in.height);
    for (int y = 0; y < in.height; ++y) std::memcpy(&out.pixels[y * row], in.At(0, y), row);
    return out;
}

}  // namespace

std::vector<MipLevel> GluMipmapLevels(int width, int height, int components, std::size_t rowBytes,
                                      const unsigned char* pixels)
{
    const Source picture{width, height, components, rowBytes, pixels};
    const int levelWidth = NearestPower(width);
    const int levelHeight = NearestPower(height);
    std::vector<MipLevel> levels;
    levels.push_back(levelWidth == width && levelHeight == height ? Copy(picture)
                                                                  : Scale(picture, levelWidth, levelHeight));
    while (levels.back().width > 1 || levels.back().height > 1) {
        const MipLevel& last = levels.back();
        const Source from{last.width, last.height, components, static_cast<std::size_t>(last.width) * components,
                          last.pixels.data()};
        MipLevel next;
        Halve(from, next);
        levels.push_back(std::move(next));
    }
    return levels;
}

}  // namespace gl1es
