#include "desktop/gtk/run.hpp"

int main(int argc, char** argv) { return desktop::gtk::run(argc, argv); }
