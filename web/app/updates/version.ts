// The running version, the same as the executable's (the project's version in CMake).
export const APP_VERSION = "0.12.0";
