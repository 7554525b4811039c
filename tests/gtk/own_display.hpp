#pragma once

#include <string>

namespace gtk_test {

// GTK in this process, on an X server of its own: started on the first call,
// kept for the rest of the process, as GTK keeps the display it opened.
// Empty once GTK is up; else why not.
std::string gtk_on_own_display();

}  // namespace gtk_test
