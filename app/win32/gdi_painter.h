#pragma once
// Carries out the frame composition's drawing steps with GDI: pictures are
// decoded by GDI+ once into device-independent bitmaps, texts are drawn with
// GDI fonts (GDI+'s own font lookup is not dependable on every system).

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/language.h"
#include "skin/frame_composer.h"
#include "skin/mask_region.h"

namespace pelorix {

// UTF-8 to UTF-16 and back, for every text handed to or read from Windows.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// Starts GDI+ for the life of the object.
class GdiPlusSession {
  public:
    GdiPlusSession();
    ~GdiPlusSession();
    GdiPlusSession(const GdiPlusSession&) = delete;
    GdiPlusSession& operator=(const GdiPlusSession&) = delete;
    bool ok() const { return token_ != 0; }

  private:
    ULONG_PTR token_ = 0;
};

// A decoded picture: a top-down 32-bit bitmap of its size.
struct GdiPicture {
    HBITMAP bitmap = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint32_t* pixels = nullptr;  // 0x00RRGGBB, row after row
};

// Skin pictures by name, relative to the skin folder, decoded at first use.
class GdiPictures {
  public:
    explicit GdiPictures(std::string folder) : folder_(std::move(folder)) {}
    ~GdiPictures();
    GdiPictures(const GdiPictures&) = delete;
    GdiPictures& operator=(const GdiPictures&) = delete;

    const std::string& folder() const { return folder_; }
    // A null bitmap when the file is missing or not a picture.
    const GdiPicture& Get(const std::string& name);

  private:
    std::string folder_;
    std::map<std::string, GdiPicture> pictures_;
};

// Decodes the picture at path; a null bitmap when that fails.
GdiPicture DecodePicture(const std::wstring& path);

// The window's shape from a mask picture, as a GDI region (nullptr when the
// picture is missing). The caller owns the region.
MaskRegion MaskRegionOfPicture(const GdiPicture& mask);
HRGN ToRegion(const MaskRegion& region);

// The two label fonts, the one of the current language serving every text.
class LabelFonts {
  public:
    LabelFonts();
    ~LabelFonts();
    LabelFonts(const LabelFonts&) = delete;
    LabelFonts& operator=(const LabelFonts&) = delete;
    HFONT Of(Language language) const { return language == Language::English ? latin_ : chinese_; }

  private:
    HFONT latin_ = nullptr;
    HFONT chinese_ = nullptr;
};

// The size a text takes in the font selected into dc.
SIZE MeasureText(HDC dc, const std::wstring& text);
// Whether the font selected into dc has a glyph for any of text's characters
// other than blanks (true for an empty text).
bool FontHasAnyGlyph(HDC dc, const std::wstring& text);

// Draws steps in order onto dc (a memory surface of the frame's size), the
// texts in the language's font.
void ExecuteSteps(HDC dc, const std::vector<DrawStep>& steps, GdiPictures& pictures,
                  const LabelFonts& fonts, Language language);

// Every pixel a step can change, for repainting only what changed.
RECT BoundsOf(HDC dc, const DrawStep& step, const LabelFonts& fonts, Language language);

// An off-screen 32-bit surface the frame is composed on, then copied to the
// window in one operation.
class FrameBuffer {
  public:
    FrameBuffer() = default;
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    // Keeps the surface when it already has this size.
    bool Resize(HDC screen, std::int32_t width, std::int32_t height);
    HDC dc() const { return dc_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const std::uint32_t* pixels() const { return pixels_; }
    // A 24-bit BMP file of the surface; false when it cannot be written.
    bool SaveBmp(const std::wstring& path) const;

  private:
    void Release();
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
};

}  // namespace pelorix
