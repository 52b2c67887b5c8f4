// The window back end on Win32: one top-level window with a fixed client area, a standard push
// button below the screen, a poll built on PeekMessage, and the screen's frames copied to the
// client area as a device-independent bitmap. The window procedure records the button's
// clicks and the close requests, wherever they are dispatched from (the poll, or the system's
// own loop while the window is moved), so none is lost.
#include "window/placement.h"
#include "window/window.h"

#include <windows.h>

#include <commctrl.h>
#include <deque>
#include <mmsystem.h>
#include <string>
#include <vector>

namespace {

struct Win32WindowState {
  HINSTANCE instance;        // the program's module
  ATOM windowClass;          // the main window's class, 0 before StartWindowSystem
  bool timerPeriodSet;       // the multimedia timer runs at 1 ms until StopWindowSystem
  HWND window;               // the main window, or null
  HWND button;               // its push button, or null
  HFONT buttonFont;          // the button's font, or null for the system's
  bool closing;              // CloseMainWindow is destroying the window
  intptr_t controlParent;    // window that new controls go into
  std::deque<int> events;    // recorded codes, oldest first
  int scale;                 // device pixels per client pixel, 1 or more
  RECT screen;               // the screen's place in the client area, client pixels
  bool screenAttached;       // AttachScreenToWindow succeeded and DetachScreen has not run
  std::vector<uint32_t> dib; // the last frame as the bitmap wants it (blue in the low byte)
  int dibWidth, dibHeight;   // its size in pixels, 0 before the first frame
};
Win32WindowState Window{};

constexpr wchar_t WindowClassName[] = L"ExplosionsMainWindow";
// Control identifiers start above the dialog ones (IDOK is 1): Enter and Escape, which the
// dialog keys turn into IDOK and IDCANCEL commands, never reach the button.
constexpr int ButtonIdentifierBase = 1000;

std::wstring Wide(const char* text) {
  if (text == nullptr || *text == '\0') return {};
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
  if (!Window.screenAttached || Window.dib.empty()) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = Window.dibWidth;
  info.bmiHeader.biHeight = -Window.dibHeight; // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const int s = Window.scale;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, Window.screen.left * s, Window.screen.top * s, Window.dibWidth * s,
                Window.dibHeight * s, 0, 0, Window.dibWidth, Window.dibHeight, Window.dib.data(),
                &info, DIB_RGB_COLORS, SRCCOPY);
}

// Every message of the main window comes here, from the poll or from a loop of the system's
// own (moving the window, a menu): clicks and close requests are recorded, never acted on.
LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_COMMAND:
    if (Window.button != nullptr && reinterpret_cast<HWND>(lParam) == Window.button &&
        HIWORD(wParam) == BN_CLICKED)
      Window.events.push_back(EventButton);
    return 0;
  case WM_CLOSE:
    // The close box, Alt+F4 and the window manager's request: recorded, the window stays.
    Window.events.push_back(EventClose);
    return 0;
  case WM_PAINT: {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    PaintScreen(dc);
    EndPaint(window, &paint);
    return 0;
  }
  case WM_DESTROY:
    // Destroyed by anything but CloseMainWindow: the program is asked to end like a close.
    if (window == Window.window) {
      if (!Window.closing) Window.events.push_back(EventClose);
      Window.window = nullptr;
      Window.button = nullptr;
    }
    return 0;
  default:
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

// Takes the window out of the system's reach when the program ends without CloseMainWindow.
void ReleaseWindow() {
  if (Window.window != nullptr) {
    Window.closing = true;
    DestroyWindow(Window.window);
  }
  Window.window = nullptr;
  Window.button = nullptr;
  if (Window.buttonFont != nullptr) DeleteObject(Window.buttonFont);
  Window.buttonFont = nullptr;
}

} // namespace

// The visual style of the system's controls comes from the manifest linked into the
// executable; the 1 ms timer period makes the multimedia timer as fine as the frame meter
// needs.
void StartWindowSystem(int /*argc*/, char** /*argv*/) {
  ReleaseWindow();
  if (Window.timerPeriodSet) timeEndPeriod(1);
  Window = Win32WindowState{};
  Window.instance = GetModuleHandleW(nullptr);
  Window.scale = 1;
  SetProcessDPIAware();
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MainWindowProcedure;
  windowClass.hInstance = Window.instance;
  // The program's icon (resource 1), large and small; without it the system's default.
  windowClass.hIcon = LoadIconW(Window.instance, MAKEINTRESOURCEW(1));
  windowClass.hIconSm = static_cast<HICON>(
      LoadImageW(Window.instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = WindowClassName;
  Window.windowClass = RegisterClassExW(&windowClass);
  // A class left registered by an earlier start in the same process serves as well.
  if (Window.windowClass == 0 && GetLastError() == ERROR_CLASS_ALREADY_EXISTS)
    Window.windowClass = 1;
  Window.timerPeriodSet = timeBeginPeriod(1) == TIMERR_NOERROR;
}

// Opens the one window with a client area of width x height client pixels at the largest
// whole scale up to the desktop's that fits the work area; with WindowCentred its frame is
// centred on the primary display's work area. The style flags are the system's own style
// bits: only a title bar, the window menu and a minimise box are taken, never a sizing border
// or a maximise box, so the size stays fixed.
intptr_t OpenMainWindow(int number, int x, int y, int width, int height, uint32_t flags,
                        const char* title) {
  if (number != 0 || Window.windowClass == 0 || Window.window != nullptr || width <= 0 ||
      height <= 0)
    return 0;
  DWORD style = WS_CLIPCHILDREN;
  if ((flags & WindowTitleBar) == WindowTitleBar) style |= WS_CAPTION;
  if (flags & WindowSystemMenu) style |= WS_SYSMENU;
  if (flags & WindowMinimiseBox) style |= WS_MINIMIZEBOX;
  if ((style & WS_CAPTION) != WS_CAPTION) style |= WS_POPUP | WS_BORDER;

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
  const std::wstring text = Wide(title);
  Window.closing = false;
  HWND window = CreateWindowExW(0, WindowClassName, text.c_str(), style, x, y, outerWidth,
                                outerHeight, nullptr, nullptr, Window.instance, nullptr);
  if (window == nullptr) return 0;
  Window.window = window;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  return HandleOf(window);
}

intptr_t CurrentWindowHandle() {
  return HandleOf(Window.window);
}

void SetControlParent(intptr_t handle) {
  Window.controlParent = handle;
}

// A standard push button in the control parent, in the system's message font; each click
// records one EventButton. The window holds one button, so its number is only its control
// identifier.
intptr_t AddPushButton(int number, int x, int y, int width, int height, const char* text) {
  if (Window.window == nullptr || Window.controlParent != HandleOf(Window.window) ||
      Window.button != nullptr || width <= 0 || height <= 0)
    return 0;
  const int s = Window.scale;
  const std::wstring label = Wide(text);
  HWND button = CreateWindowExW(
      0, L"BUTTON", label.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x * s, y * s,
      width * s, height * s, Window.window,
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
  return HandleOf(button);
}

// Dispatches every pending message without waiting (Tab and Space reach the button as in a
// dialog), then hands out one recorded event.
int PollWindowEvent() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      Window.events.push_back(EventClose);
      continue;
    }
    if (Window.window != nullptr && IsDialogMessageW(Window.window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (Window.events.empty()) return 0;
  const int code = Window.events.front();
  Window.events.pop_front();
  return code;
}

void SetMainWindowTitle(int number, const char* text) {
  if (number != 0 || Window.window == nullptr) return;
  SetWindowTextW(Window.window, Wide(text).c_str());
}

// Destroying the window closes it without a close request; the button goes with it.
void CloseMainWindow() {
  ReleaseWindow();
  Window.screenAttached = false;
}

void StopWindowSystem() {
  ReleaseWindow();
  if (Window.timerPeriodSet) timeEndPeriod(1);
  Window.timerPeriodSet = false;
  Window.events.clear();
  Window.dib.clear();
  Window.dib.shrink_to_fit();
}

int AttachScreenToWindow(intptr_t window, int x, int y, int width, int height) {
  if (Window.window == nullptr || window != HandleOf(Window.window) || width <= 0 || height <= 0)
    return 0;
  Window.screen = RECT{x, y, x + width, y + height};
  Window.screenAttached = true;
  return 1;
}

// The bitmap wants blue in the low byte where the frame has red: the copy swaps them, and
// keeps the frame for WM_PAINT.
void ShowScreenImage(const uint32_t* pixels, int width, int height) {
  if (!Window.screenAttached || pixels == nullptr || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  Window.dib.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    Window.dib[i] = (p & 0x0000FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu);
  }
  Window.dibWidth = width;
  Window.dibHeight = height;
  if (Window.window == nullptr) return;
  HDC dc = GetDC(Window.window);
  if (dc == nullptr) return;
  PaintScreen(dc);
  ReleaseDC(Window.window, dc);
}

// The screen's part of the client area shows the window's background again.
void DetachScreen() {
  Window.screenAttached = false;
  Window.dib.clear();
  Window.dibWidth = Window.dibHeight = 0;
  if (Window.window != nullptr) InvalidateRect(Window.window, nullptr, TRUE);
}
