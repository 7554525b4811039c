#pragma once

#include <glib.h>

#include <functional>

namespace desktop::gtk {

// Hands freed heap pages back to the system once a burst of work is over.
// glibc keeps the pages of large freed blocks (the copies of the page's files
// served to WebKit) inside the process until asked, so after each burst of
// requests the process would idle with the page's size in dead heap.
class QuietTrim {
public:
    using Trim = std::function<void()>;

    // `trim` runs on the main loop `quiet_ms` after the last `touch`.
    explicit QuietTrim(guint quiet_ms, Trim trim = release_free_heap);
    ~QuietTrim();

    QuietTrim(const QuietTrim&) = delete;
    QuietTrim& operator=(const QuietTrim&) = delete;

    // Some work has just happened: the quiet period starts again.
    void touch();

    static void release_free_heap();

private:
    static gboolean on_quiet(gpointer self);

    guint quiet_ms_;
    Trim trim_;
    guint source_ = 0;
};

}  // namespace desktop::gtk
