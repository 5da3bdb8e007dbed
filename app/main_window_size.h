#pragma once
// The main window's size from the shipped Set.ini ("WindowSize"), in
// unscaled pixels: 1202 x 802 for a value that is not above 0.
struct MainWindowSize {
  int width = 0;
  int height = 0;
};

MainWindowSize ReadMainWindowSize();
