/*
 * Implements the Windows screen helpers with Win32 calls: a forced repaint of a component's
 * desktop window, the pointer moved to the screen's far corner, and a screen rectangle copied into
 * a JUCE image through a GDI memory bitmap.
 */
#include "ecran_windows.h"

#include <windows.h>

namespace hote
{
void redessiner (juce::Component& fenetre)
{
    // A component with no desktop peer has no window, so nothing is repainted.
    if (auto* pair = fenetre.getPeer())
        ::RedrawWindow ((HWND) pair->getNativeHandle(), nullptr, nullptr,
                        RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
}

// On a 1920 by 1080 primary screen the pointer goes to (1919, 1079).
void ecarterPointeur()
{
    ::SetCursorPos (::GetSystemMetrics (SM_CXSCREEN) - 1, ::GetSystemMetrics (SM_CYSCREEN) - 1);
}

juce::Image lireEcran (juce::Rectangle<int> zone)
{
    const int l = zone.getWidth(), h = zone.getHeight();
    HDC ecran = ::GetDC (nullptr);
    if (ecran == nullptr)
        return {};
    HDC memoire = ::CreateCompatibleDC (ecran);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = l;
    info.bmiHeader.biHeight = -h; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The DIB's pixel memory is reachable through bits; 32-bit rows need no padding, so each row
    // is exactly 4 * l bytes.
    HBITMAP dib = ::CreateDIBSection (memoire, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    juce::Image image;
    if (dib != nullptr)
    {
        auto* ancien = ::SelectObject (memoire, dib);
        // If the copy fails, image stays invalid and is returned that way.
        if (::BitBlt (memoire, 0, 0, l, h, ecran, zone.getX(), zone.getY(), SRCCOPY))
        {
            image = juce::Image (juce::Image::RGB, l, h, false);
            const auto* pixels = static_cast<const juce::uint8*> (bits);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < l; ++x)
                {
                    // With l = 100, pixel (3, 2) starts at byte 4 * (2 * 100 + 3) = 812.
                    const auto* p = pixels + 4 * ((size_t) y * (size_t) l + (size_t) x); // B, G, R, unused
                    image.setPixelAt (x, y, juce::Colour (p[2], p[1], p[0]));
                }
        }
        ::SelectObject (memoire, ancien);
        ::DeleteObject (dib);
    }
    ::DeleteDC (memoire);
    ::ReleaseDC (nullptr, ecran);
    return image;
}
} // namespace hote
