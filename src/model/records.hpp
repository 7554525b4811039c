#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace model {

enum class Provider { Claude, Codex, GeminiCli, Copilot, Cursor };
inline constexpr Provider all_providers[] = {Provider::Claude, Provider::Codex, Provider::GeminiCli,
                                             Provider::Copilot, Provider::Cursor};

enum class ConnectionStatus { Ready, Stale, NeedsLogin, Error };
enum class UpdateChannel { Stable, Nightly };

std::string_view to_text(Provider provider);
std::string_view to_text(ConnectionStatus status);
std::string_view to_text(UpdateChannel channel);

// Exact, case-sensitive match of one of the five texts.
std::optional<Provider> provider_from_text(std::string_view text);
// Stored statuses: anything but the three known texts is an error.
ConnectionStatus status_from_db(std::string_view text);

struct QuotaAmount {
    std::optional<double> used;
    double total = 0;
    std::optional<std::string> unit;
    std::optional<double> overage;
    bool operator==(const QuotaAmount&) const = default;
};

struct QuotaWindow {
    std::string key;
    std::string label;
    double used_percent = 0;
    std::optional<std::string> resets_at;
    bool unlimited = false;
    std::optional<QuotaAmount> amount;
    bool paid = false;
    bool operator==(const QuotaWindow&) const = default;
};

struct ResetCredit {
    std::string id;
    std::optional<std::string> title;
    std::optional<std::string> granted_at;
    std::optional<std::string> expires_at;
    bool operator==(const ResetCredit&) const = default;
};

struct RemoteIdentity {
    std::optional<std::string> provider_user_id;
    std::optional<std::string> display_name;
    std::optional<std::string> plan;
    bool operator==(const RemoteIdentity&) const = default;
};

struct ConnectionAlerts {
    bool low_quota = false;
    bool reset_soon = false;
    bool reset_happened = false;
    bool operator==(const ConnectionAlerts&) const = default;
};

struct AutoPingState {
    bool enabled = false;
    std::optional<std::string> last_ping_at;
    std::optional<std::string> last_error;
    // Kept for the optimizer's rules; never sent to the page.
    std::optional<std::string> last_reset_key;
    std::optional<std::string> observed_reset_at;
    std::optional<std::string> last_attempt_at;
    bool operator==(const AutoPingState&) const = default;
};

struct TraySummary {
    std::string connection_id;
    std::string window_key;
    bool operator==(const TraySummary&) const = default;
};

struct AppSettings {
    bool show_menu_bar_item = true;
    std::optional<TraySummary> tray_summary;
    UpdateChannel update_channel = UpdateChannel::Stable;
    bool telemetry_enabled = true;
    bool operator==(const AppSettings&) const = default;
};

struct ProviderConnection {
    std::string id;
    Provider provider = Provider::Claude;
    // The stored provider text when this version knows no such provider (a
    // store written by a newer one). `provider` then means nothing: the row
    // is shown as an error and nothing is ever sent for it.
    std::optional<std::string> unknown_provider;
    std::string label;
    std::string source_locator;
    bool enabled = true;
    ConnectionStatus status = ConnectionStatus::Stale;
    std::string source;
    std::optional<std::string> last_updated_at;
    std::optional<std::string> last_error;
    std::optional<std::string> custom_label;
    std::optional<RemoteIdentity> identity;
    ConnectionAlerts alerts;
    AutoPingState auto_ping;
    std::vector<QuotaWindow> windows;
    std::vector<std::string> hidden_windows;
    std::vector<ResetCredit> reset_credits;
    bool operator==(const ProviderConnection&) const = default;
};

// Reads a stored provider text into `connection`, after its other columns.
// A provider this version does not know is kept as its text and the row is
// shown as the error "Unknown provider." with no credits and no optimizer;
// the stored row itself stays as it is.
void read_stored_provider(ProviderConnection& connection, std::string_view text);

// The provider's key as the row stores it, an unknown one included.
std::string_view stored_provider_key(const ProviderConnection& connection);

struct DashboardState {
    // "mode" is always "native" and so is not stored.
    std::vector<ProviderConnection> connections;
    std::optional<std::string> refreshed_at;
    AppSettings settings;
    bool operator==(const DashboardState&) const = default;
};

// The result of one quota read; absent members leave the stored values alone.
struct QuotaReading {
    std::string source;
    std::vector<QuotaWindow> windows;
    std::optional<std::vector<ResetCredit>> reset_credits;
    std::optional<RemoteIdentity> identity;
    bool operator==(const QuotaReading&) const = default;
};

// A finished sign-in as the database stores it.
struct NewConnection {
    std::string id;
    Provider provider = Provider::Claude;
    std::string label;
    std::string source_locator;
    std::optional<RemoteIdentity> identity;
    bool operator==(const NewConnection&) const = default;
};

}  // namespace model
