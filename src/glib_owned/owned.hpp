#pragma once

// Owning pointers for GLib and GObject values, and the text of a GError.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace glib_owned {

struct ErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct VariantUnref {
    void operator()(GVariant* value) const noexcept { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct KeyFileFree {
    void operator()(GKeyFile* file) const noexcept { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
// Any GObject: a connection, a layout.
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

// The error's message, or `fallback` when there is none; frees the error.
inline std::string take_message(GError* error, const char* fallback = "unknown error") {
    std::string message = error != nullptr ? error->message : fallback;
    g_clear_error(&error);
    return message;
}

}  // namespace glib_owned
