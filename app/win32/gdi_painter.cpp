#include "app/win32/gdi_painter.h"

// GDI+'s headers use min and max unqualified.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
// GDI+ needs the COM declarations that a lean windows.h leaves out.
#include <objidl.h>
// (kept apart so the include order stays)
#include <gdiplus.h>

#include <cstring>
#include <initializer_list>
#include <span>

namespace pelorix {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
    return utf8;
}

GdiPlusSession::GdiPlusSession() {
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok)
        token_ = 0;
}

GdiPlusSession::~GdiPlusSession() {
    if (token_ != 0)
        Gdiplus::GdiplusShutdown(token_);
}

namespace {

// A top-down 32-bit DIB section of width x height; pixels receives its bits.
HBITMAP CreateSurface(std::int32_t width, std::int32_t height, std::uint32_t** pixels) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = bitmap != nullptr ? static_cast<std::uint32_t*>(bits) : nullptr;
    return bitmap;
}

}  // namespace

GdiPicture DecodePicture(const std::wstring& path) {
    GdiPicture picture;
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return picture;
    Gdiplus::Bitmap decoded(path.c_str());
    if (decoded.GetLastStatus() != Gdiplus::Ok)
        return picture;
    const auto width = static_cast<std::int32_t>(decoded.GetWidth());
    const auto height = static_cast<std::int32_t>(decoded.GetHeight());
    if (width <= 0 || height <= 0)
        return picture;
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data{};
    if (decoded.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppRGB, &data) !=
        Gdiplus::Ok)
        return picture;
    std::uint32_t* pixels = nullptr;
    picture.bitmap = CreateSurface(width, height, &pixels);
    if (picture.bitmap != nullptr) {
        const auto* source = static_cast<const std::uint8_t*>(data.Scan0);
        for (std::int32_t y = 0; y < height; ++y) {
            std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * width,
                        source + static_cast<std::ptrdiff_t>(y) * data.Stride,
                        static_cast<std::size_t>(width) * 4);
        }
        picture.width = width;
        picture.height = height;
        picture.pixels = pixels;
    }
    decoded.UnlockBits(&data);
    return picture;
}

GdiPictures::~GdiPictures() {
    for (auto& [name, picture] : pictures_) {
        if (picture.bitmap != nullptr)
            DeleteObject(picture.bitmap);
    }
}

const GdiPicture& GdiPictures::Get(const std::string& name) {
    auto it = pictures_.find(name);
    if (it == pictures_.end())
        it = pictures_.emplace(name, DecodePicture(Wide(folder_ + "/" + name))).first;
    return it->second;
}

MaskRegion MaskRegionOfPicture(const GdiPicture& mask) {
    if (mask.pixels == nullptr)
        return {};
    // BuildMaskRegion reads three bytes a pixel; which channel is which does
    // not matter to it.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(mask.width) * mask.height * 3);
    for (std::size_t i = 0; i < static_cast<std::size_t>(mask.width) * mask.height; ++i) {
        const std::uint32_t p = mask.pixels[i];
        rgb[i * 3] = static_cast<std::uint8_t>(p >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(p);
    }
    return BuildMaskRegion(rgb, mask.width, mask.height, static_cast<std::size_t>(mask.width) * 3);
}

HRGN ToRegion(const MaskRegion& region) {
    // One call for the whole shape: the rectangles are already in the banded
    // order a region's data needs.
    const std::size_t count = region.rects.size();
    std::vector<std::uint8_t> buffer(sizeof(RGNDATAHEADER) + count * sizeof(RECT));
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(count);
    data->rdh.nRgnSize = static_cast<DWORD>(count * sizeof(RECT));
    RECT bound{0, 0, 0, 0};
    auto* rects = reinterpret_cast<RECT*>(data->Buffer);
    for (std::size_t i = 0; i < count; ++i) {
        const SkinRegion& r = region.rects[i];
        rects[i] = RECT{r.x, r.y, r.x + r.width, r.y + r.height};
        UnionRect(&bound, &bound, &rects[i]);
    }
    data->rdh.rcBound = bound;
    return ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
}

namespace {

int CALLBACK NoteFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool FaceInstalled(const wchar_t* face) {
    HDC dc = GetDC(nullptr);
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(wanted.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(dc, &wanted, &NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

// The first of faces this system has, else the first: the font mapper then
// picks the nearest it has.
const wchar_t* FirstInstalled(std::initializer_list<const wchar_t*> faces) {
    for (const wchar_t* face : faces) {
        if (FaceInstalled(face))
            return face;
    }
    return *faces.begin();
}

}  // namespace

LabelFonts::LabelFonts() {
    // The Latin labels: a fixed-pitch face 14 pixels high, 7 wide, the cell
    // the skin's regions were laid out for. The Chinese ones: a face whose
    // ideographs are 12 pixels high (a negative height: the em, not the
    // cell, as Qt's pixel size 12 on Linux) at the face's own width. SimSun
    // has no internal leading and half-width Latin letters, so on Windows
    // this is the 12 by 6 cell it always was; a fixed width of 6 or a cell
    // height of 12 would squeeze the faces that wine finds instead (WenQuanYi
    // Zen Hei's average width is a whole em, its cell taller than its em).
    // Systems without the usual faces (wine) get the first they have of
    // faces that wine draws whole at this size: WenQuanYi Zen Hei last, as
    // wine leaves strokes out of its small ideographs.
    latin_ = CreateFontW(
        14, 7, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_CHARACTER_PRECIS,
        CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_ROMAN,
        FirstInstalled({L"Consolas", L"DejaVu Sans Mono", L"Liberation Mono", L"Courier New"}));
    chinese_ = CreateFontW(
        -12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
        FirstInstalled({L"SimSun", L"\u5B8B\u4F53", L"NSimSun", L"Microsoft YaHei",
                        L"WenQuanYi Micro Hei", L"Noto Sans CJK SC", L"WenQuanYi Zen Hei"}));
}

LabelFonts::~LabelFonts() {
    DeleteObject(latin_);
    DeleteObject(chinese_);
}

bool FontHasAnyGlyph(HDC dc, const std::wstring& text) {
    std::vector<WORD> glyphs(text.size());
    if (text.empty() || GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()),
                                         glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
        return true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L' ' && glyphs[i] != 0xFFFF)
            return true;
    }
    return false;
}

SIZE MeasureText(HDC dc, const std::wstring& text) {
    SIZE size{0, 0};
    if (text.empty()) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        size.cy = metrics.tmHeight;
        return size;
    }
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
}

namespace {

// Selects the font a text is drawn in: the language's, or for a text it has
// no glyph for (the other language's name) the other language's font.
void SelectFontFor(HDC dc, const std::wstring& text, const LabelFonts& fonts, Language language) {
    SelectObject(dc, fonts.Of(language));
    if (!FontHasAnyGlyph(dc, text)) {
        SelectObject(
            dc, fonts.Of(language == Language::English ? Language::Chinese : Language::English));
    }
}

}  // namespace

RECT BoundsOf(HDC dc, const DrawStep& step, const LabelFonts& fonts, Language language) {
    if (step.kind == DrawStepKind::Copy) {
        return RECT{step.target.x, step.target.y, step.target.x + step.source.width,
                    step.target.y + step.source.height};
    }
    const std::wstring text = Wide(step.text);
    const HGDIOBJ before = SelectObject(dc, fonts.Of(language));
    SelectFontFor(dc, text, fonts, language);
    const SIZE size = MeasureText(dc, text);
    SelectObject(dc, before);
    const SkinPoint at = TextOrigin(step.region, size.cx, size.cy, step.leftAligned);
    // Overhangs of italic or wide glyphs reach a pixel or two past the advance.
    return RECT{at.x - 2, at.y - 2, at.x + size.cx + 2, at.y + size.cy + 2};
}

void ExecuteSteps(HDC dc, const std::vector<DrawStep>& steps, GdiPictures& pictures,
                  const LabelFonts& fonts, Language language) {
    HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ sourceBefore = SelectObject(source, GetStockObject(BLACK_BRUSH));
    const HGDIOBJ fontBefore = SelectObject(dc, fonts.Of(language));
    SetBkMode(dc, TRANSPARENT);
    for (const DrawStep& step : steps) {
        if (step.kind == DrawStepKind::Copy) {
            const GdiPicture& picture = pictures.Get(step.picture);
            if (picture.bitmap == nullptr)
                continue;
            SelectObject(source, picture.bitmap);
            BitBlt(dc, step.target.x, step.target.y, step.source.width, step.source.height, source,
                   step.source.x, step.source.y, SRCCOPY);
            continue;
        }
        const std::wstring text = Wide(step.text);
        SelectFontFor(dc, text, fonts, language);
        const SIZE size = MeasureText(dc, text);
        const SkinPoint at = TextOrigin(step.region, size.cx, size.cy, step.leftAligned);
        SetTextColor(dc, RGB(step.colour.red, step.colour.green, step.colour.blue));
        TextOutW(dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
    }
    SelectObject(dc, fontBefore);
    SelectObject(source, sourceBefore);
    DeleteDC(source);
}

FrameBuffer::~FrameBuffer() {
    Release();
}

void FrameBuffer::Release() {
    if (dc_ != nullptr) {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    if (bitmap_ != nullptr)
        DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    pixels_ = nullptr;
    width_ = height_ = 0;
}

bool FrameBuffer::Resize(HDC screen, std::int32_t width, std::int32_t height) {
    if (dc_ != nullptr && width == width_ && height == height_)
        return true;
    Release();
    bitmap_ = CreateSurface(width, height, &pixels_);
    if (bitmap_ == nullptr)
        return false;
    dc_ = CreateCompatibleDC(screen);
    previous_ = SelectObject(dc_, bitmap_);
    width_ = width;
    height_ = height;
    return true;
}

bool FrameBuffer::SaveBmp(const std::wstring& path) const {
    if (pixels_ == nullptr)
        return false;
    GdiFlush();
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width_) * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height_);
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + imageBytes;
    info.biSize = sizeof(info);
    info.biWidth = width_;
    info.biHeight = height_;  // bottom-up, the form every reader takes
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = imageBytes;
    std::vector<std::uint8_t> image(imageBytes, 0);
    for (std::int32_t y = 0; y < height_; ++y) {
        std::uint8_t* row = image.data() + static_cast<std::size_t>(height_ - 1 - y) * rowBytes;
        for (std::int32_t x = 0; x < width_; ++x) {
            const std::uint32_t p = pixels_[static_cast<std::size_t>(y) * width_ + x];
            row[x * 3] = static_cast<std::uint8_t>(p);
            row[x * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
            row[x * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
        }
    }
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(out, &file, sizeof(file), &written, nullptr) != 0;
    ok = ok && WriteFile(out, &info, sizeof(info), &written, nullptr) != 0;
    ok = ok && WriteFile(out, image.data(), imageBytes, &written, nullptr) != 0;
    CloseHandle(out);
    return ok;
}

}  // namespace pelorix
