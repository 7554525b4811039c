/*
 * Takes a provider sign-in from its start to a stored connection. start_login registers a session
 * in Core's logins and gives out its id; finish_login takes the session by that id, waits for the
 * outcome, stores the row and the credentials, refreshes and publishes; cancel_login ends it. The
 * calls share the sessions, so two of them can meet on one id: the first finish_login owns the
 * login, and a later one can only join it.
 */
#include "app/login_commands.hpp"

#include "app/publish.hpp"
#include "app/refresh.hpp"
#include "app/removed_tokens.hpp"
#include "credentials/files.hpp"
#include "oauth/connection_for.hpp"
#include "oauth/finish.hpp"
#include "oauth/random_token.hpp"
#include "oauth/start.hpp"
#include "support/white_space.hpp"

namespace app {

namespace {

// Everything after the outcome is known; a failure leaves the steps before it done.
Result<model::DashboardState> store_connection(desktop::App& app, const Core& core, model::Provider provider,
                                               const oauth::LoginOutcome& outcome) {
    const model::NewConnection connection = oauth::connection_for(provider, outcome);
    if (auto stored = core.database.upsert_connections({connection}); !stored) return fail(stored.error());
    // A connection signed in again may have been turned off before, so it is enabled explicitly
    // once its row exists.
    if (auto enabled = core.database.set_enabled(connection.id, true); !enabled) return fail(enabled.error());
    auto saved = credentials::save(core.data_dir, connection.id, outcome.credentials);
    // A remove since the row was stored finds no file yet.
    forget_tokens_if_removed(core, connection.id);
    // Looked at only now, so that the check for a removed connection runs whether or not saving
    // worked.
    if (!saved) return fail(saved.error());

    json::Value properties = json::Value::object();
    properties["provider"] = std::string(model::to_text(provider));
    core.telemetry.capture("provider_connected", properties);

    // Read back because the row may have been removed meanwhile; then the refresh is skipped and
    // the state is still published.
    auto found = core.database.connection_by_id(connection.id);
    if (!found) return fail(found.error());
    if (*found) refresh_one(app, core, **found, /*force=*/true);
    return publish_state(app, core);
}

Result<model::DashboardState> complete(desktop::App& app, const Core& core, oauth::PendingLogin login,
                                       const std::optional<std::string>& code) {
    // Copied out first, since login is moved into finish on the next line.
    const model::Provider provider = login.provider;
    auto outcome = oauth::finish(core.provider, std::move(login), code, core.login_waits);
    if (!outcome) return fail(outcome.error());
    return store_connection(app, core, provider, *outcome);
}

}  // namespace

Result<oauth::LoginStart> start_login(desktop::App& app, const Core& core, const std::string& provider_text) {
    const auto provider = model::provider_from_text(provider_text);
    if (!provider) return fail("This provider is not supported.");
    oauth::LoginStart answer;
    answer.session_id = oauth::random_token(16);
    // The provider's own earlier sign-in may still hold the fixed port; left
    // running, it would make this start wait 2 s and blame another program.
    if (oauth::listens_on_fixed_port(*provider)) core.logins.end_browser_sign_ins(*provider);
    auto started = oauth::start(core.provider, app.opener(), *provider, core.login_waits);
    // Nothing is registered yet, so a failed start leaves no new session; an earlier sign-in ended
    // above stays ended.
    if (!started) return fail(started.error());
    answer.provider = *provider;
    answer.url = std::move(started->url);
    answer.user_code = std::move(started->user_code);
    answer.accepts_manual_code = *provider == model::Provider::Claude;
    // Registered before the page is told, so the id is already known when a finish or cancel for
    // it arrives.
    core.logins.insert(answer.session_id, std::move(started->login));
    app.sign_in_page().opened(answer.session_id, answer.url);
    return answer;
}

Result<model::DashboardState> finish_login(desktop::App& app, const Core& core, const std::string& session_id,
                                           const std::optional<std::string>& code) {
    auto taken = core.logins.take(session_id);
    if (!taken) {
        // A code pasted while the first call still waits for the browser.
        const std::string_view pasted = code ? support::trim_white_space(*code) : std::string_view();
        // A pasted " ab12 " joins the waiting call as "ab12"; a missing or blank code joins
        // nothing and gets the failure below.
        if (auto running = pasted.empty() ? nullptr : core.logins.join(session_id)) {
            running->offer_code(std::string(pasted));
            return running->outcome();
        }
        return fail("The sign-in session ended. Start again.");
    }
    auto result = complete(app, core, std::move(taken->login), code);
    // Settled on failure as well as success, because a joined call is waiting in outcome() for
    // this result.
    if (taken->running) taken->running->settle(result);
    core.logins.finish(session_id);
    app.sign_in_page().ended(session_id);
    return result;
}

void cancel_login(desktop::App& app, const Core& core, const std::string& session_id) {
    core.logins.cancel(session_id);
    app.sign_in_page().ended(session_id);
}

}  // namespace app
