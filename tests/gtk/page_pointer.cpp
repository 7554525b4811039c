#include "gtk/page_pointer.hpp"

#include "gtk/app_process.hpp"
#include "gtk/screen_capture.hpp"

#include <iostream>

namespace gtk_test {

Result<void> PagePointer::click(const std::string& finder) const {
    // Centre in the page and the page's size; the page fills the window's
    // client area below any title bar the toolkit draws.
    const std::string where = "(() => { if (!" + ready_for_a_click(finder) + ") return ''; const e = " + finder +
                              "; e.scrollIntoView({block: 'nearest'});"
                              " const r = e.getBoundingClientRect(); if (r.width < 1 || r.height < 1) return '';"
                              " return JSON.stringify([r.left + r.width / 2, r.top + r.height / 2,"
                              " innerWidth, innerHeight]); })()";
    // Where it is on two looks in a row: an element that grows in or slides is clicked once it stands.
    std::string last;
    json::Value place;
    const PageInspector inspector(session_.inspector_port());
    if (!wait_until([&] {
            const auto found = inspector.evaluate(url_, where);
            const std::string now = found ? *found : std::string();
            const bool still = !now.empty() && now == last;
            last = now;
            if (!still) return false;
            place = json::Value::parse(now, nullptr, false);
            return place.is_array() && place.size() == 4;
        }, patient_wait))
        return fail("not on the page: " + finder);
    const auto frame = session_.x().settled_geometry(window_);
    if (!frame) return fail("the window is gone");
    const int left = frame->x + frame->width - place[2].get<int>();
    const int top = frame->y + frame->height - place[3].get<int>();
    session_.x().click(left + static_cast<int>(place[0].get<double>()), top + static_cast<int>(place[1].get<double>()),
                       std::chrono::milliseconds(60));
    return {};
}

Result<void> PagePointer::settle() const {
    const std::string frames =
        "window.framesDrawn = false; Promise.all(document.getAnimations()"
        ".filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {})))"
        ".then(() => requestAnimationFrame(() => requestAnimationFrame(() => { window.framesDrawn = true; })));"
        " 'asked'";
    if (run(frames) != "asked" || !shows("window.framesDrawn")) return fail("the page draws no frames");
    return {};
}

Result<void> PagePointer::shoot(const std::string& file) const {
    // Once the page has settled, the screen holds still.
    if (auto settled = settle(); !settled) return settled;
    std::optional<desktop::Image> shot;
    std::optional<desktop::Image> before;
    // A spinner never holds still: then the last capture is taken as it is.
    wait_until([&] {
        const auto frame = session_.x().geometry(window_);
        if (!frame) return false;
        before = std::move(shot);
        shot = capture_screen(session_.display(), frame->x, frame->y, frame->width, frame->height);
        return shot && before && shot->width == before->width && shot->height == before->height &&
               shot->rgba == before->rgba;
    }, std::chrono::seconds(4));
    if (!shot) return fail("the screen could not be read");
    const auto path = std::filesystem::path(PELSO_SCREENSHOT_DIR) / file;
    if (!save_png(*shot, path)) return fail("could not write " + path.string());
    std::cout << "[ screenshot ] " << path.string() << "\n";
    return {};
}

}  // namespace gtk_test
