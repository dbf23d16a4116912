#pragma once
// Message boxes. There is no window system below this layer: the answer comes from a
// handler the program or a test installs; without one the box is answered with its first
// button (IDOK).

#include "platform/win/WinTypes.h"

#include <functional>
#include <string>

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

using MessageBoxHandler = std::function<int(const std::string& text, const std::string& caption, UINT type)>;
// Returns the previous handler.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
