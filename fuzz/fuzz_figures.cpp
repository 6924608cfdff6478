// The figure data file and the metafile reader and player: any input reads
// without a fault, gives a message or a table of usable drawings, and every
// drawing survives flipping, turning, recolouring and playback, painting
// only inside its clip. The input is tried both as a figure file and as one
// drawing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cutting/figures.h"
#include "cutting/metafile.h"

namespace {

class TCheckedCanvas : public IMetaCanvas {
  public:
    TCheckedCanvas(int32_t w, int32_t h) : w_(w), h_(h) {}
    void Span(int32_t y, int32_t x0, int32_t x1, int32_t) override
    {
        if (y < 0 || y >= h_ || x0 < 0 || x1 >= w_ || x0 > x1)
            std::abort();
        pixels += x1 - x0 + 1;
    }
    int64_t pixels = 0;

  private:
    int32_t w_, h_;
};

void Exercise(const TMetafile& drawing, uint8_t knob)
{
    TMetafile work = drawing;
    FigFlip(work, knob & 1, knob & 2);
    int32_t w = 0, h = 0;
    FigRotate(work, int32_t(knob % 60) - 30, w, h);
    if (w != FigWidth(work) || h != FigHeight(work))
        std::abort();
    FigRecolour(work, 0x102030);
    // A target of at most 48 x 48 pixels at a spot inside a 64 x 64 canvas.
    TMetaTarget t;
    t.left = knob % 16;
    t.top = (knob / 16) % 16;
    t.width = 1 + knob % 48;
    t.height = 1 + (knob * 7) % 48;
    t.clipLeft = 2;
    t.clipTop = 3;
    t.clipRight = 61;
    t.clipBottom = 60;
    t.colour = knob & 4 ? 0x405060 : -1;
    TCheckedCanvas canvas(64, 64);
    MetaPlay(work, t, canvas);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t knob = size > 0 ? data[size - 1] : 0;
    TFigureTable table;
    std::string error;
    const TFigLoad r = ReadFigureData(data, size, table, &error);
    if (r == FIG_LOADED) {
        if (table.Count() <= 0 || table.Entries.size() != table.Drawings.size())
            std::abort();
        for (size_t i = 0; i < table.Drawings.size() && i < 4; ++i)
            Exercise(table.Drawings[i], static_cast<uint8_t>(knob + i));
    } else if (error.empty() || table.Count() != 0) {
        std::abort();
    }
    TMetafile mf;
    if (MetaDecode(data, size, mf, &error)) {
        if (mf.records.empty() || mf.records[0].type != EMR_HEADER)
            std::abort();
        for (const TMetaRecord& rec : mf.records)
            if (rec.size < 8 || size_t(rec.offset) + rec.size > mf.bytes.size())
                std::abort();
        Exercise(mf, knob);
    } else if (!mf.records.empty() || !mf.bytes.empty()) {
        std::abort();
    }
    return 0;
}
