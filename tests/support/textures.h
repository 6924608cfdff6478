// A folder of background textures for tests: small JPEG pictures named as
// the game looks for them, each with a pattern of its own so a test can tell
// which one was drawn. Removed when the object goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/mybmp.h"
#include "platform/jpeg.h"
#include "play/background.h"

class TTestTextures {
  public:
    // Writes <name>-1600.jpg (width x height) and <name>-but.jpg (63 x 50)
    // for each texture number given.
    TTestTextures(const std::string& tag, std::initializer_list<int32_t> numbers,
                  int32_t width = 96, int32_t height = 64)
    {
        namespace fs = std::filesystem;
        dir_ = fs::temp_directory_path() /
               ("velor-textures-" + tag + "-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (int32_t n : numbers) {
            const std::string name = BkgTextureNames[n - BKG_TEXTURE_FIRST];
            Write(name + "-1600.jpg", Pattern(n, width, height));
            Write(name + "-but.jpg", Pattern(n, 63, 50));
        }
    }
    ~TTestTextures()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TTestTextures(const TTestTextures&) = delete;
    TTestTextures& operator=(const TTestTextures&) = delete;

    // With the trailing slash, as sBkgDir has it.
    std::string Dir() const { return dir_.string() + "/"; }

    // Smooth stripes whose tint depends on the number: JPEG keeps them close.
    static std::vector<uint8_t> Pattern(int32_t number, int32_t w, int32_t h)
    {
        TMyBmp b;
        BmpCreate24(b, w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                BmpSetPixel(b, x, y,
                            ColorRGB(20 * (number - 9), 128 + (x * 64) / w, 100 + (y * 80) / h));
        std::vector<uint8_t> jpeg;
        JpegEncodeMemory(b, 92, jpeg, nullptr);
        return jpeg;
    }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

  private:
    std::filesystem::path dir_;
};
