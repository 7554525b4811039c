#pragma once

#include "app/core.hpp"
#include "db/database.hpp"
#include "desktop/app.hpp"
#include "model/records.hpp"
#include "updater/download.hpp"
#include "updater/pending_update.hpp"
#include "updater/records.hpp"
#include "updater/settings.hpp"

#include <optional>

// The bodies of the four update commands.
namespace app {

// Checks the stored channel's feed. An answer replaces what is pending (a
// downloaded package is dropped either way); a failure leaves it as it was.
// An answer that comes after a channel change is dropped and reads as none:
// it is the old channel's.
Result<std::optional<updater::Update>> fetch_update(const db::Database& database, const updater::Settings& settings,
                                                    updater::PendingUpdate& pending);

// Downloads and verifies the pending update, reporting progress to `events`.
// The update goes back when it ends (unless the channel changed meanwhile),
// with its package only when verified.
Result<void> download_update(const updater::Settings& settings, updater::PendingUpdate& pending,
                             const updater::EventSink& events);

// Installs the verified package over the running executable; nothing stays
// pending afterwards, whether it worked or not.
Result<void> install_update(const updater::Settings& settings, updater::PendingUpdate& pending);

// Stores the channel, reports it, forgets what the old channel offered and publishes.
Result<model::DashboardState> set_update_channel(desktop::App& app, const Core& core,
                                                 updater::PendingUpdate& pending, model::UpdateChannel channel);

}  // namespace app
