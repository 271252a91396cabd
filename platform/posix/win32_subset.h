// Just the Windows types, constants and window operations the module and
// the stand-in shell use, for builds that run without Windows. Values are
// those a Windows program sees, so behaviour carries over unchanged.
#pragma once

#include <cstdint>

#define WINAPI
#define CALLBACK

struct HWND__;
struct HINSTANCE__;
struct HMENU__;
struct HICON__;
struct HBRUSH__;
using HWND = HWND__*;
using HINSTANCE = HINSTANCE__*;
using HMENU = HMENU__*;
using HICON = HICON__*;
using HCURSOR = HICON__*;
using HBRUSH = HBRUSH__*;
using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using ATOM = unsigned short;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LPCSTR = const char*;
using LPSTR = char*;
using LPVOID = void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

constexpr UINT CS_GLOBALCLASS = 0x4000;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_POPUP = 0x80000000;

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

#define WINAPI_ENTRY extern "C" __attribute__((visibility("default")))

WINAPI_ENTRY ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
WINAPI_ENTRY BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
WINAPI_ENTRY HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style,
                                  int x, int y, int width, int height, HWND parent, HMENU menu,
                                  HINSTANCE instance, LPVOID param);
WINAPI_ENTRY BOOL DestroyWindow(HWND window);
WINAPI_ENTRY LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINAPI_ENTRY LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINAPI_ENTRY int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Without a desktop a message box cannot appear. Whoever plays the desktop
// (the stand-in shell, a test) installs the function that shows a box and
// returns the button pressed, or 0 when it could not be shown.
using MessageBoxPresenter = int (*)(LPCSTR text, LPCSTR caption, UINT type);
WINAPI_ENTRY void SetMessageBoxPresenter(MessageBoxPresenter presenter);

// The ANSI code page of the process, as Windows tells it. Natively the
// shell's texts are UTF-8 unless whoever plays the shell says otherwise
// (galdric --code-page), so that the code pages of Windows can be tried
// without it.
constexpr UINT CP_UTF8 = 65001;
WINAPI_ENTRY UINT GetACP();
WINAPI_ENTRY void SetAnsiCodePage(UINT codePage);
