#pragma once

#include <string>

namespace desktop::gtk {

// The program is named after the identifier its desktop entry is named
// after: the Wayland app id and both halves of the X11 WM_CLASS, so docks,
// task bars and GNOME's top bar find the entry's name and icon.

// The program's name, which GDK takes as the app id and the class's
// instance. Before GTK starts.
void name_program(const std::string& identifier);

// The class itself, which GDK's start would set to the name with a capital
// first letter. After GTK starts, before any window is realized.
void name_program_class(const std::string& identifier);

}  // namespace desktop::gtk
