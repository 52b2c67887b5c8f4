// The window back end on Win32: one top-level window with a fixed client area, a standard push
// button below the screen, a pump built on PeekMessage, and the core's kept frame copied to the
// client area as a device-independent bitmap. The window procedure queues the button's clicks
// and the close requests, wherever they are dispatched from (the pump, or the system's own
// loop while the window is moved), so none is lost.
#include "window/core.h"
#include "window/placement.h"
#include "window/window.h"

#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>
#include <string>

namespace {

struct Win32WindowState {
  HINSTANCE instance;  // the program's module
  bool timerPeriodSet; // the multimedia timer runs at 1 ms until ToolkitStop
  HWND window;         // the main window, or null
  HWND button;         // its push button, or null
  HFONT buttonFont;    // the button's font, or null for the system's
  int scale;           // device pixels per client pixel, 1 or more
  RECT screen;         // the screen's place in the client area, client pixels
  bool screenAttached; // the screen has its place and shows the kept frame
};
Win32WindowState Window{};

constexpr wchar_t WindowClassName[] = L"ExplosionsMainWindow";
// Control identifiers start above the dialog ones (IDOK is 1): Enter and Escape, which the
// dialog keys turn into IDOK and IDCANCEL commands, never reach the button.
constexpr int ButtonIdentifierBase = 1000;

std::wstring Wide(const char* text) {
  if (*text == '\0') return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

intptr_t HandleOf(HWND window) {
  return reinterpret_cast<intptr_t>(window);
}

// The desktop's scale: the system's dots per inch over the 96 of an unscaled display. The
// program declares itself aware of the system's scale, so these are device pixels.
double DesktopScale() {
  HDC dc = GetDC(nullptr);
  const int dpi = dc != nullptr ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc != nullptr) ReleaseDC(nullptr, dc);
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

// Copies the kept frame to the client area, magnified by the whole scale without smoothing.
void PaintScreen(HDC dc) {
  const ShownFrame frame = KeptFrame();
  if (!Window.screenAttached || frame.pixels == nullptr) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = frame.width;
  info.bmiHeader.biHeight = -frame.height; // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int s = Window.scale;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, Window.screen.left * s, Window.screen.top * s, frame.width * s,
                frame.height * s, 0, 0, frame.width, frame.height, frame.pixels, &info,
                DIB_RGB_COLORS, SRCCOPY);
}

// Every message of the main window comes here, from the pump or from a loop of the system's
// own (moving the window, a menu): clicks and close requests are queued, never acted on.
LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_COMMAND:
    if (Window.button != nullptr && reinterpret_cast<HWND>(lParam) == Window.button &&
        HIWORD(wParam) == BN_CLICKED)
      QueueWindowEvent(EventButton);
    return 0;
  case WM_CLOSE:
    // The close box, Alt+F4 and the window manager's request: queued, the window stays.
    QueueWindowEvent(EventClose);
    return 0;
  case WM_SETFOCUS:
    // The window passes the keyboard focus on to its button, whenever it gets it back.
    if (Window.button != nullptr) SetFocus(Window.button);
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    PaintScreen(dc);
    EndPaint(window, &paint);
    return 0;
  }
  case WM_DESTROY:
    // Destroyed by anything but CloseMainWindow, the program is asked to end.
    if (window == Window.window) {
      Window.window = nullptr;
      Window.button = nullptr;
      Window.screenAttached = false;
      MainWindowLost();
    }
    return 0;
  default:
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

// The program's icon (resource 1), large and small; without it the system's default.
void RegisterWindowClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProcedure;
  windowClass.hInstance = Window.instance;
  windowClass.hIcon = LoadIconW(Window.instance, MAKEINTRESOURCEW(1));
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(Window.instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClassName;
  // A class left registered by an earlier start in the same process serves as well.
  RegisterClassExW(&windowClass);
}

// The style flags are the system's own style bits: only a title bar, the window menu and a
// minimise box are taken, never a sizing border or a maximise box, so the size stays fixed.
DWORD WindowStyle(uint32_t flags) {
  DWORD style = WS_CLIPCHILDREN;
  if ((flags & WindowTitleBar) == WindowTitleBar) style |= WS_CAPTION;
  if (flags & WindowSystemMenu) style |= WS_SYSMENU;
  if (flags & WindowMinimiseBox) style |= WS_MINIMIZEBOX;
  if ((style & WS_CAPTION) != WS_CAPTION) style |= WS_POPUP | WS_BORDER;
  return style;
}

void ReleaseButtonFont() {
  if (Window.buttonFont != nullptr) DeleteObject(Window.buttonFont);
  Window.buttonFont = nullptr;
}

} // namespace

const ToolkitPixels ToolkitFrameLayout = PixelsArgbWords;

// The visual style of the system's controls comes from the manifest linked into the
// executable; the 1 ms timer period makes the multimedia timer as fine as the frame meter
// needs.
void ToolkitStart(int /*argc*/, char** /*argv*/) {
  Window = Win32WindowState{};
  Window.instance = GetModuleHandleW(nullptr);
  Window.scale = 1;
  SetProcessDPIAware();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  RegisterWindowClass();
  Window.timerPeriodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
}

// A client area of width x height client pixels at the largest whole scale up to the
// desktop's that fits the work area; with WindowCentred its frame is centred on the primary
// display's work area.
intptr_t ToolkitOpenWindow(int x, int y, int width, int height, uint32_t flags, const char* title) {
  const DWORD style = WindowStyle(flags);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const PlacementArea area{work.left, work.top, work.right - work.left, work.bottom - work.top};
  RECT framed{0, 0, width, height};
  AdjustWindowRectEx(&framed, style, FALSE, 0);
  const PlacementFrame frame{-framed.left, -framed.top, framed.right - width,
                             framed.bottom - height};
  Window.scale = static_cast<int>(ChooseWindowScale(DesktopScale(), width, height, frame, area));
  if (Window.scale < 1) Window.scale = 1;
  RECT outer{0, 0, width * Window.scale, height * Window.scale};
  AdjustWindowRectEx(&outer, style, FALSE, 0);
  const int outerWidth = outer.right - outer.left;
  const int outerHeight = outer.bottom - outer.top;
  if (flags & WindowCentred) {
    const PlacementPoint at = CentreWindow(outerWidth, outerHeight, area);
    x = at.x;
    y = at.y;
  }
  Window.window = CreateWindowExW(0, WindowClassName, Wide(title).c_str(), style, x, y, outerWidth,
                                  outerHeight, nullptr, nullptr, Window.instance, nullptr);
  if (Window.window == nullptr) return 0;
  ShowWindow(Window.window, SW_SHOWNORMAL);
  UpdateWindow(Window.window);
  return HandleOf(Window.window);
}

// A standard push button in the system's message font, with the keyboard focus; each click
// queues one EventButton. The window holds one button, so its number is only its control
// identifier.
intptr_t ToolkitAddButton(int number, int x, int y, int width, int height, const char* text) {
  const int s = Window.scale;
  HWND button = CreateWindowExW(
      0, L"BUTTON", Wide(text).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x * s,
      y * s, width * s, height * s, Window.window,
      reinterpret_cast<HMENU>(static_cast<intptr_t>(ButtonIdentifierBase + number)),
      Window.instance, nullptr);
  if (button == nullptr) return 0;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    Window.buttonFont = CreateFontIndirectW(&metrics.lfMessageFont);
    if (Window.buttonFont != nullptr)
      SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(Window.buttonFont), FALSE);
  }
  Window.button = button;
  SetFocus(button);
  return HandleOf(button);
}

void ToolkitSetTitle(const char* text) {
  SetWindowTextW(Window.window, Wide(text).c_str());
}

// Dispatches every pending message without waiting (Tab and Space reach the button as in a
// dialog); a WM_QUIT is a close request.
void ToolkitPump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      QueueWindowEvent(EventClose);
      continue;
    }
    if (Window.window != nullptr && IsDialogMessageW(Window.window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Destroying the window closes it, the button with it; the core knows this WM_DESTROY is its
// own doing and takes it for no loss.
void ToolkitCloseWindow() {
  DestroyWindow(Window.window);
  ReleaseButtonFont();
}

void ToolkitStop() {
  ReleaseButtonFont();
  if (Window.timerPeriodSet) timeEndPeriod(1);
  Window.timerPeriodSet = false;
}

bool ToolkitAttachScreen(int x, int y, int width, int height) {
  Window.screen = RECT{x, y, x + width, y + height};
  Window.screenAttached = true;
  return true;
}

void ToolkitShowFrame() {
  HDC dc = GetDC(Window.window);
  if (dc == nullptr) return;
  PaintScreen(dc);
  ReleaseDC(Window.window, dc);
}

// The screen's part of the client area shows the window's background again.
void ToolkitDetachScreen() {
  Window.screenAttached = false;
  InvalidateRect(Window.window, nullptr, TRUE);
}
