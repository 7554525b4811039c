// Sample data for the page opened in an ordinary browser. Every preview answer
// is derived from these fixed values, never from an earlier answer, so
// preview changes do not pile up.
import type {
  CodexResetsStatus,
  DashboardState,
  ProviderConnection,
  QuotaWindow,
} from "./records";

const LOADED_AT = Date.now();
const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

// Times relative to the page's start, so the countdowns read naturally.
function at(offsetMs: number): string {
  return new Date(LOADED_AT + offsetMs).toISOString();
}

const ALERTS_OFF = { lowQuota: false, resetSoon: false, resetHappened: false };
const ALERTS_ON = { lowQuota: true, resetSoon: true, resetHappened: true };

function connection(
  fields: Pick<ProviderConnection, "id" | "provider" | "label" | "windows"> & Partial<ProviderConnection>,
): ProviderConnection {
  return {
    sourceLocator: "default",
    enabled: true,
    status: "ready",
    source: "",
    lastUpdatedAt: at(-2 * MINUTE),
    alerts: ALERTS_OFF,
    autoPing: { enabled: false },
    ...fields,
  };
}

function quotaWindow(key: string, label: string, usedPercent: number, extra: Partial<QuotaWindow> = {}): QuotaWindow {
  return { key, label, usedPercent, ...extra };
}

export const PREVIEW_STATE: DashboardState = Object.freeze({
  mode: "preview",
  refreshedAt: at(-2 * MINUTE),
  settings: {
    showMenuBarItem: true,
    traySummary: { connectionId: "claude-work", windowKey: "five_hour" },
    updateChannel: "stable",
    telemetryEnabled: true,
  },
  connections: [
    connection({
      id: "claude-work",
      provider: "claude",
      label: "Claude · ada@example.com",
      source: "Claude subscription API",
      customLabel: "Work",
      identity: { providerUserId: "user-ada", displayName: "ada@example.com", plan: "Max 5x" },
      alerts: ALERTS_ON,
      autoPing: { enabled: true, lastPingAt: at(-3 * HOUR) },
      windows: [
        quotaWindow("five_hour", "Session (5h)", 63, { resetsAt: at(2 * HOUR + 14 * MINUTE) }),
        quotaWindow("seven_day", "Weekly", 28, { resetsAt: at(3 * DAY + 5 * HOUR) }),
        quotaWindow("seven_day_fable", "Fable", 12, { resetsAt: at(3 * DAY + 5 * HOUR) }),
        quotaWindow("extra_usage", "Extra usage", 100, {
          paid: true,
          amount: { used: 600.34, total: 600, unit: "USD" },
        }),
      ],
    }),
    connection({
      id: "claude-personal",
      provider: "claude",
      label: "Claude · ada.home@example.com",
      status: "stale",
      source: "Claude subscription API (cached)",
      sourceLocator: "~/.claude",
      identity: { displayName: "ada.home@example.com", plan: "Pro" },
      windows: [
        quotaWindow("five_hour", "Session (5h)", 18, { resetsAt: at(4 * HOUR + 40 * MINUTE) }),
        quotaWindow("seven_day", "Weekly", 46, { resetsAt: at(5 * DAY + 2 * HOUR) }),
      ],
    }),
    connection({
      id: "codex-default",
      provider: "codex",
      label: "Codex · grace@example.com",
      source: "ChatGPT subscription API",
      identity: { displayName: "grace@example.com", plan: "Plus" },
      windows: [
        quotaWindow("primary", "Session (5h)", 41, { resetsAt: at(1 * HOUR + 32 * MINUTE) }),
        quotaWindow("secondary", "Weekly", 71, { resetsAt: at(6 * DAY + 1 * HOUR) }),
        quotaWindow("credits", "Credits", 0, { paid: true, amount: { total: 12.5, unit: "USD" } }),
      ],
      resetCredits: [{ id: "credit-1", title: "Rate limit reset", grantedAt: at(-DAY), expiresAt: at(20 * DAY) }],
    }),
    connection({
      id: "cursor-team",
      provider: "cursor",
      label: "Cursor · linus@example.com",
      source: "Cursor dashboard API",
      identity: { displayName: "linus@example.com", plan: "Enterprise" },
      windows: [
        quotaWindow("cursor_models", "Cursor Models", 12, { resetsAt: at(12 * DAY) }),
        quotaWindow("other_models", "Other Models", 100, { resetsAt: at(12 * DAY) }),
        quotaWindow("on_demand", "On-demand", 100, { paid: true, amount: { used: 50, total: 50, unit: "USD" } }),
        quotaWindow("pooled", "Team pool", 0, { unlimited: true, paid: true }),
      ],
    }),
    connection({
      id: "gemini-personal",
      provider: "gemini-cli",
      label: "Gemini · margaret@example.com",
      source: "Gemini Code Assist API",
      identity: { displayName: "margaret@example.com", plan: "Free" },
      windows: [
        quotaWindow("gemini-2.5-pro", "Gemini 2.5 Pro", 35, { resetsAt: at(9 * HOUR) }),
        quotaWindow("gemini-2.5-flash", "Gemini 2.5 Flash", 12, { resetsAt: at(9 * HOUR) }),
      ],
    }),
    connection({
      id: "copilot-default",
      provider: "copilot",
      label: "GitHub Copilot · octo-dev",
      source: "GitHub Copilot API",
      identity: { providerUserId: "octo-dev", displayName: "octo-dev", plan: "Pro" },
      windows: [
        quotaWindow("premium_interactions", "AI Credits", 45, {
          resetsAt: at(17 * DAY),
          amount: { used: 677, total: 1500, unit: "credits", overage: 12 },
        }),
        quotaWindow("chat", "Chat", 0, { unlimited: true }),
        quotaWindow("completions", "Completions", 0, { unlimited: true }),
      ],
    }),
  ],
}) as DashboardState;

export const PREVIEW_RESETS_STATUS: CodexResetsStatus = Object.freeze({
  latestReset: {
    id: "preview-reset",
    announcedAt: at(-5 * HOUR),
    resetType: "regular",
    text: "Usage limits were reset for every plan.",
    sourceUrl: "https://example.com/codex-resets/latest",
  },
  activeWatch: {
    level: "strong",
    resetChancePercent: 60,
    forecastWindow: "in the next 24 hours",
    observedAt: at(-40 * MINUTE),
    expiresAt: at(DAY),
    text: "Signs point to another reset soon.",
    sourceUrl: "https://example.com/codex-resets/watch",
  },
  stats: { total: 46, lastResetAt: at(-5 * HOUR), daysSinceLast: 1.8, avgIntervalDays: 7.6 },
  siteUrl: "https://example.com/",
  fetchedAt: at(-MINUTE),
}) as CodexResetsStatus;

export const PREVIEW_LOGIN_URL = "https://example.com/sign-in";

// A fresh copy of the fixed state, with one connection changed when asked.
export function previewState(
  connectionId?: string,
  change?: (connection: ProviderConnection) => ProviderConnection | undefined,
): DashboardState {
  const state = structuredClone(PREVIEW_STATE) as DashboardState;
  if (!connectionId || !change) return state;
  state.connections = state.connections.flatMap((item) => {
    if (item.id !== connectionId) return [item];
    const changed = change(item);
    return changed ? [changed] : [];
  });
  return state;
}

export function previewSettings(change: (settings: DashboardState["settings"]) => void): DashboardState {
  const state = previewState();
  change(state.settings);
  return state;
}
