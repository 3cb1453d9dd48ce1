// Window shape, the caption drag and minimizing.
#pragma once

#include "platform/win32/Win32Types.h"

constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM HTCAPTION = 2;
constexpr WPARAM SC_MINIMIZE = 0xF020;

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
// The window takes ownership of the region.
int SetWindowRgn(HWND window, HRGN region, BOOL redraw);
BOOL ReleaseCapture();
// WM_NCLBUTTONDOWN with HTCAPTION: the window follows the pointer until the
// button is released, and only then does the call return.
// WM_SYSCOMMAND with SC_MINIMIZE on the application's handle minimizes the
// application.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
