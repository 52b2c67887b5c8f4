// The contract table on the Win32 back end, under Wine: presses are BM_CLICK on the button
// control, close requests the window menu's Close command, Space a key sent to whatever holds
// the focus, and the window destroyed from outside is DestroyWindow on it.
#include "contract_runner.h"

#include "window/window.h"

#include <windows.h>

namespace {

HWND MainWindow() {
  return reinterpret_cast<HWND>(CurrentWindowHandle());
}

void Press() {
  SendMessageW(FindWindowExW(MainWindow(), nullptr, L"BUTTON", nullptr), BM_CLICK, 0, 0);
}

void RequestClose() {
  SendMessageW(MainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void PressFocused() {
  HWND focused = GetFocus();
  if (focused == nullptr || (focused != MainWindow() && !IsChild(MainWindow(), focused))) return;
  SendMessageW(focused, WM_KEYDOWN, VK_SPACE, 0x00390001);
  SendMessageW(focused, WM_KEYUP, VK_SPACE, 0xC0390001);
}

void DestroyFromOutside() {
  DestroyWindow(MainWindow());
}

// The whole client area painted again, then the pixel read back from the window.
bool ShownPixel(int x, int y, uint32_t* pixel) {
  HWND window = MainWindow();
  RECT client{};
  GetClientRect(window, &client);
  const int scale = client.right / 600;
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  HDC dc = GetDC(window);
  if (dc == nullptr) return false;
  const COLORREF colour = GetPixel(dc, x * scale, y * scale);
  ReleaseDC(window, dc);
  if (colour == CLR_INVALID) return false;
  *pixel = static_cast<uint32_t>(colour); // a COLORREF holds red in the low byte, as ours
  return true;
}

std::string ShownTitle() {
  wchar_t wide[256] = {};
  GetWindowTextW(MainWindow(), wide, 256);
  char text[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

} // namespace

const ContractDriver BackEndDriver{Press,      RequestClose, PressFocused, DestroyFromOutside,
                                   ShownPixel, ShownTitle};

INSTANTIATE_TEST_SUITE_P(Win32, WindowContract, ContractCaseIndices(), ContractCaseName);
