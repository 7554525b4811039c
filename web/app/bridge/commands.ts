// One wrapper per native command. Outside the desktop shell each answers from
// the preview data after a short wait, and only finishLogin fails.
import { currentWindow, invoke, isDesktop } from "./desktop";
import { PREVIEW_LOGIN_URL, PREVIEW_RESETS_STATUS, previewSettings, previewState } from "./preview";
import type {
  CodexResetsStatus,
  ConnectionAlerts,
  DashboardState,
  LoginStart,
  Provider,
  TraySummary,
  UpdateChannel,
} from "./records";

export const IS_DESKTOP_BUILD = true;

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function later<T>(ms: number, answer: () => T): Promise<T> {
  await wait(ms);
  return answer();
}

// In the desktop shell sends the command; in the browser gives the preview answer.
function command<T>(name: string, args: Record<string, unknown> | undefined, preview: () => T | Promise<T>) {
  return isDesktop() ? invoke<T>(name, args) : Promise.resolve().then(preview);
}

async function nothing(name: string, args?: Record<string, unknown>): Promise<void> {
  if (isDesktop()) await invoke<null>(name, args);
}

export function getDashboardState(): Promise<DashboardState> {
  return command("get_dashboard_state", undefined, () => previewState());
}

export function refreshAll(): Promise<DashboardState> {
  return command("refresh_all", undefined, () => later(450, () => previewState()));
}

export function refreshConnection(connectionId: string): Promise<DashboardState> {
  return command("refresh_connection", { connectionId }, () => later(300, () => previewState()));
}

export function startLogin(provider: Provider): Promise<LoginStart> {
  return command("start_login", { provider }, () =>
    later(300, () => ({
      sessionId: "preview",
      provider,
      url: PREVIEW_LOGIN_URL,
      ...(provider === "copilot" ? { userCode: "ABCD-1234" } : {}),
      acceptsManualCode: provider === "claude",
    })),
  );
}

export function finishLogin(sessionId: string, code?: string | null): Promise<DashboardState> {
  return command("finish_login", { sessionId, code: code ? code : null }, async () => {
    await wait(1200);
    throw "The browser preview cannot complete a provider sign-in.";
  });
}

export function cancelLogin(sessionId: string): Promise<void> {
  return nothing("cancel_login", { sessionId });
}

export function removeConnection(connectionId: string): Promise<DashboardState> {
  return command("remove_connection", { connectionId }, () => previewState(connectionId, () => undefined));
}

export function setConnectionEnabled(connectionId: string, enabled: boolean): Promise<DashboardState> {
  return command("set_connection_enabled", { connectionId, enabled }, () =>
    previewState(connectionId, (item) => ({ ...item, enabled })),
  );
}

export function renameConnection(connectionId: string, label: string): Promise<DashboardState> {
  const trimmed = label.trim();
  return command("rename_connection", { connectionId, label: trimmed || null }, () =>
    previewState(connectionId, ({ customLabel: _dropped, ...item }) =>
      trimmed ? { ...item, customLabel: trimmed } : item,
    ),
  );
}

export function setConnectionAlerts(connectionId: string, alerts: ConnectionAlerts): Promise<DashboardState> {
  return command("set_connection_alerts", { connectionId, alerts }, () =>
    previewState(connectionId, (item) => ({ ...item, alerts: { ...alerts } })),
  );
}

export function sendTestNotification(connectionId: string): Promise<void> {
  return nothing("send_test_notification", { connectionId });
}

export function setHiddenWindows(connectionId: string, windowKeys: string[]): Promise<DashboardState> {
  return command("set_hidden_windows", { connectionId, windowKeys }, () =>
    previewState(connectionId, ({ hiddenWindows: _dropped, ...item }) =>
      windowKeys.length ? { ...item, hiddenWindows: [...windowKeys] } : item,
    ),
  );
}

export function setAutoPing(connectionId: string, enabled: boolean): Promise<DashboardState> {
  return command("set_auto_ping", { connectionId, enabled }, () =>
    previewState(connectionId, (item) => ({ ...item, autoPing: { ...item.autoPing, enabled } })),
  );
}

export function spendResetCredit(connectionId: string, creditId: string): Promise<DashboardState> {
  return command("use_reset_credit", { connectionId, creditId }, () =>
    later(600, () =>
      previewState(connectionId, (item) => ({
        ...item,
        resetCredits: (item.resetCredits ?? []).filter((credit) => credit.id !== creditId),
        windows: item.windows.map((bar) => ({ ...bar, usedPercent: 0 })),
      })),
    ),
  );
}

export function setTraySummary(summary: TraySummary | null): Promise<DashboardState> {
  return command("set_tray_summary", { summary }, () =>
    previewSettings((settings) => {
      if (summary) settings.traySummary = { ...summary };
      else delete settings.traySummary;
    }),
  );
}

// Whether alerts can be shown: allowed, refused, or no notification service
// on this desktop at all, which nobody can allow.
export type NotificationAccess = "granted" | "denied" | "unavailable";

// Only "prompt" asks the person.
export async function ensureNotificationPermission(): Promise<NotificationAccess> {
  if (!isDesktop()) return "granted";
  const state = await invoke<string>("notification_permission_state");
  if (state === "granted" || state === "denied" || state === "unavailable") return state;
  return (await invoke<boolean>("request_notification_permission")) ? "granted" : "denied";
}

export function setMenuBarItemVisible(visible: boolean): Promise<DashboardState> {
  return command("set_menu_bar_item_visible", { visible }, () =>
    previewSettings((settings) => {
      settings.showMenuBarItem = visible;
    }),
  );
}

let previewLaunchAtLogin = false;

export function getLaunchAtLogin(): Promise<boolean> {
  return command("launch_at_login_enabled", undefined, () => previewLaunchAtLogin);
}

export function setLaunchAtLogin(enabled: boolean): Promise<boolean> {
  return command("set_launch_at_login", { enabled }, () => {
    previewLaunchAtLogin = enabled;
    return previewLaunchAtLogin;
  });
}

export function setUpdateChannel(channel: UpdateChannel): Promise<DashboardState> {
  return command("set_update_channel", { channel }, () =>
    previewSettings((settings) => {
      settings.updateChannel = channel;
    }),
  );
}

export function setTelemetryEnabled(enabled: boolean): Promise<DashboardState> {
  return command("set_telemetry_enabled", { enabled }, () =>
    previewSettings((settings) => {
      settings.telemetryEnabled = enabled;
    }),
  );
}

export function setLanguage(locale: string): Promise<void> {
  return nothing("set_language", { locale });
}

export function getCodexResetsStatus(): Promise<CodexResetsStatus> {
  return command("get_codex_resets_status", undefined, () =>
    later(300, () => structuredClone(PREVIEW_RESETS_STATUS) as CodexResetsStatus),
  );
}

export async function openExternalUrl(url: string): Promise<void> {
  if (isDesktop()) {
    await invoke<null>("open_external_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

export function openMainWindow(): Promise<void> {
  return nothing("open_main_window");
}

export function hidePopover(): Promise<void> {
  return nothing("hide_popover");
}

export async function resizePopover(height: number): Promise<void> {
  const target = currentWindow();
  if (target) await target.setSize(window.innerWidth, Math.round(height));
}
