# The one place for hosts, client identifiers and keys. The code reads them only
# through the generated build_settings.hpp; tests replace hosts at run time.

set(PELSO_BUNDLE_IDENTIFIER "com.pelso.quota")
set(PELSO_PRODUCT_NAME "Pelso AI Quota Tracker")

set(PELSO_HOST_ANTHROPIC_AUTH "https://claude.ai")
set(PELSO_HOST_ANTHROPIC_API "https://api.anthropic.com")
set(PELSO_HOST_OPENAI_AUTH "https://auth.openai.com")
set(PELSO_HOST_OPENAI_API "https://api.openai.com")
set(PELSO_HOST_CHATGPT "https://chatgpt.com")
set(PELSO_HOST_GOOGLE_AUTH "https://accounts.google.com")
set(PELSO_HOST_GOOGLE_TOKEN "https://oauth2.googleapis.com")
set(PELSO_HOST_GOOGLE_API "https://www.googleapis.com")
set(PELSO_HOST_CODE_ASSIST "https://cloudcode-pa.googleapis.com")
set(PELSO_HOST_GITHUB_WEB "https://github.com")
set(PELSO_HOST_GITHUB_API "https://api.github.com")
set(PELSO_HOST_CURSOR_WEB "https://cursor.com")
set(PELSO_HOST_CURSOR_API "https://api2.cursor.sh")
set(PELSO_HOST_CODEX_RESETS "" CACHE STRING "Base URL of the Codex reset-status site; empty disables the feed")
set(PELSO_HOST_TELEMETRY "https://eu.i.posthog.com")
set(PELSO_HOST_UPDATES "" CACHE STRING "Base URL of the update distribution host; empty makes update checks fail")

# Google's installed-application client of its Gemini command-line tool.
set(PELSO_GEMINI_CLIENT_ID "681255809395-oo8ft2oprdrnp9e3aqf6av3hmdib135j.apps.googleusercontent.com"
    CACHE STRING "Google installed-application OAuth client id")
set(PELSO_GEMINI_CLIENT_SECRET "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"
    CACHE STRING "Google installed-application OAuth client secret")

set(PELSO_TELEMETRY_KEY "" CACHE STRING "Analytics project key; empty sends no events")
set(PELSO_UPDATE_PUBLIC_KEY "" CACHE STRING
    "minisign public key of the update feed: standard base64 of the two-line public-key file")

# Links the page may open, with their subdomains: the Codex reset-status
# site's host (from PELSO_HOST_CODEX_RESETS) and these two.
set(PELSO_LINK_HOST_X "x.com" CACHE STRING "Host of the X social network whose links open")
set(PELSO_LINK_HOST_X_FORMER "twitter.com" CACHE STRING "Former host of the X social network whose links open")

# Public identifiers of the providers' own clients, used in sign-in and renewal.
set(PELSO_CLAUDE_CLIENT_ID "9d1c250a-e61b-44d9-88ed-5944d1962f5e")
set(PELSO_CODEX_CLIENT_ID "app_EMoamEEZ73f0CkXaXp7hrann")
set(PELSO_COPILOT_CLIENT_ID "Iv1.b507a08c87ecfe98")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/build_settings.hpp @ONLY)
