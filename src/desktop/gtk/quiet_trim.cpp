/*
 * Runs a callback once work has paused: each touch replaces the pending GLib timeout, so only the
 * last one fires.
 */
#include "desktop/gtk/quiet_trim.hpp"

#include <malloc.h>

#include <utility>

namespace desktop::gtk {

QuietTrim::QuietTrim(guint quiet_ms, Trim trim) : quiet_ms_(quiet_ms), trim_(std::move(trim)) {}

QuietTrim::~QuietTrim() {
    if (source_ != 0) g_source_remove(source_);
}

void QuietTrim::touch() {
    if (source_ != 0) g_source_remove(source_);
    source_ = g_timeout_add(quiet_ms_, on_quiet, this);
}

void QuietTrim::release_free_heap() { malloc_trim(0); }

gboolean QuietTrim::on_quiet(gpointer self) {
    auto* trim = static_cast<QuietTrim*>(self);
    // Cleared first, so a touch from inside the callback does not remove this ending source.
    trim->source_ = 0;
    trim->trim_();
    return G_SOURCE_REMOVE;
}

}  // namespace desktop::gtk
