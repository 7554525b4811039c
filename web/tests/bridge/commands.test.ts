import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as bridge from "../../app/bridge/commands";
import { errorText, isDesktop, NO_REASON, platform } from "../../app/bridge/desktop";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import { commandsSent, installDesktop } from "../fakeDesktop";

describe("browser preview", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  async function settle<T>(promise: Promise<T>): Promise<T> {
    await vi.advanceTimersByTimeAsync(2000);
    return promise;
  }

  it("starts every answer from the fixed state, so changes do not pile up", async () => {
    const removed = await bridge.removeConnection("claude-work");
    expect(removed.connections.map((c) => c.id)).not.toContain("claude-work");

    const refreshed = await settle(bridge.refreshAll());
    expect(refreshed.connections.map((c) => c.id)).toContain("claude-work");

    const renamed = await bridge.renameConnection("codex-default", "  Side  ");
    const disabled = await bridge.setConnectionEnabled("cursor-team", false);
    expect(renamed.connections.find((c) => c.id === "codex-default")?.customLabel).toBe("Side");
    expect(disabled.connections.find((c) => c.id === "codex-default")?.customLabel).toBeUndefined();
    expect(disabled.connections.find((c) => c.id === "cursor-team")?.enabled).toBe(false);
    // The fixed data itself never changes.
    expect(PREVIEW_STATE.connections.find((c) => c.id === "cursor-team")?.enabled).toBe(true);
  });

  it("redeems a reset credit on a copy: credit gone, every window at 0 % used", async () => {
    const state = await settle(bridge.spendResetCredit("codex-default", "credit-1"));
    const codex = state.connections.find((c) => c.id === "codex-default")!;
    expect(codex.resetCredits).toEqual([]);
    expect(codex.windows.every((w) => w.usedPercent === 0)).toBe(true);
    const again = await settle(bridge.getDashboardState());
    expect(again.connections.find((c) => c.id === "codex-default")!.resetCredits).toHaveLength(1);
  });

  it("clears a custom label and the hidden windows when given nothing", async () => {
    const renamed = await bridge.renameConnection("claude-work", "   ");
    expect(renamed.connections.find((c) => c.id === "claude-work")).not.toHaveProperty("customLabel");
    const hidden = await bridge.setHiddenWindows("claude-work", []);
    expect(hidden.connections.find((c) => c.id === "claude-work")).not.toHaveProperty("hiddenWindows");
    const unpinned = await bridge.setTraySummary(null);
    expect(unpinned.settings).not.toHaveProperty("traySummary");
  });

  it("fails only the sign-in's finish", async () => {
    const start = await settle(bridge.startLogin("copilot"));
    expect(start).toMatchObject({ sessionId: "preview", provider: "copilot", userCode: "ABCD-1234", acceptsManualCode: false });
    const claude = await settle(bridge.startLogin("claude"));
    expect(claude).not.toHaveProperty("userCode");
    expect(claude.acceptsManualCode).toBe(true);

    const finish = bridge.finishLogin("preview", "abc");
    const outcome = expect(finish).rejects.toBe("The browser preview cannot complete a provider sign-in.");
    await vi.advanceTimersByTimeAsync(1200);
    await outcome;
    await expect(bridge.ensureNotificationPermission()).resolves.toBe("granted");
  });

  it("keeps the launch-at-login flag for the page", async () => {
    await expect(bridge.getLaunchAtLogin()).resolves.toBe(false);
    await expect(bridge.setLaunchAtLogin(true)).resolves.toBe(true);
    await expect(bridge.getLaunchAtLogin()).resolves.toBe(true);
    await bridge.setLaunchAtLogin(false);
  });
});

describe("desktop shell", () => {
  it("is looked for on every call", async () => {
    expect(isDesktop()).toBe(false);
    const fake = installDesktop({ get_dashboard_state: () => ({ ...PREVIEW_STATE, mode: "native" }) });
    expect(isDesktop()).toBe(true);
    await expect(bridge.getDashboardState()).resolves.toMatchObject({ mode: "native" });
    expect(commandsSent(fake)).toEqual(["get_dashboard_state"]);
  });

  it("sends each command with its camelCase arguments", async () => {
    const fake = installDesktop();
    for (const command of [
      "rename_connection", "finish_login", "set_hidden_windows", "set_tray_summary", "use_reset_credit",
      "set_connection_alerts", "set_language", "cancel_login",
    ]) {
      fake.answers.set(command, () => null);
    }
    const alerts = { lowQuota: true, resetSoon: false, resetHappened: false };
    await bridge.renameConnection("c1", "   ");
    await bridge.renameConnection("c1", "  Work ");
    await bridge.finishLogin("s1", "");
    await bridge.finishLogin("s1", "code#state");
    await bridge.setHiddenWindows("c1", ["weekly"]);
    await bridge.setTraySummary(null);
    await bridge.spendResetCredit("c1", "r1");
    await bridge.setConnectionAlerts("c1", alerts);
    await bridge.setLanguage("nb-NO");
    await expect(bridge.cancelLogin("s1")).resolves.toBeUndefined();
    expect(fake.calls).toEqual([
      { command: "rename_connection", args: { connectionId: "c1", label: null } },
      { command: "rename_connection", args: { connectionId: "c1", label: "Work" } },
      { command: "finish_login", args: { sessionId: "s1", code: null } },
      { command: "finish_login", args: { sessionId: "s1", code: "code#state" } },
      { command: "set_hidden_windows", args: { connectionId: "c1", windowKeys: ["weekly"] } },
      { command: "set_tray_summary", args: { summary: null } },
      { command: "use_reset_credit", args: { connectionId: "c1", creditId: "r1" } },
      { command: "set_connection_alerts", args: { connectionId: "c1", alerts } },
      { command: "set_language", args: { locale: "nb-NO" } },
      { command: "cancel_login", args: { sessionId: "s1" } },
    ]);
  });

  it("passes a missing command's rejection on as its text", async () => {
    installDesktop();
    await expect(bridge.getCodexResetsStatus()).rejects.toBe("Command get_codex_resets_status not found");
  });

  it.each<[string, unknown, string]>([
    ["the native text", "Port 1455 is busy.", "Port 1455 is busy."],
    ["a page error's message", new SyntaxError("Unexpected end of JSON input"), "Unexpected end of JSON input"],
    ["a reason for a blank text", "  ", NO_REASON],
    ["a reason for a blank message", new Error(""), NO_REASON],
    ["a reason for nothing at all", undefined, NO_REASON],
  ])("reads a rejection as %s", (_name, rejection, shown) => {
    expect(errorText(rejection)).toBe(shown);
  });

  it.each([
    ["granted", true, [], "granted"],
    ["denied", true, [], "denied"],
    ["unavailable", true, [], "unavailable"],
    ["prompt", true, ["request_notification_permission"], "granted"],
    ["prompt", false, ["request_notification_permission"], "denied"],
  ])("permission state %s (allowed at the prompt: %s): asks the person only at prompt", async (state, answer, extra, access) => {
    const fake = installDesktop({
      notification_permission_state: () => state,
      request_notification_permission: () => answer,
    });
    await expect(bridge.ensureNotificationPermission()).resolves.toBe(access);
    expect(commandsSent(fake)).toEqual(["notification_permission_state", ...extra]);
  });

  it("sizes the popover to the page's width and a whole height", async () => {
    const fake = installDesktop();
    await bridge.resizePopover(301.6);
    expect(fake.setSize).toHaveBeenCalledWith(window.innerWidth, 302);
  });

  it("reads the platform record strictly and assumes the usual desktop without one", async () => {
    const usual = { os: "linux", composited: true, systemTitleBar: false, nativeMaterial: false };
    expect(await platform()).toEqual(usual);
    installDesktop();
    expect(await platform()).toEqual(usual);
    window.__PELSO_INTERNALS__ = {
      ...window.__PELSO_INTERNALS__!,
      platform: async () => ({ os: "linux", composited: false, systemTitleBar: "yes" as never, nativeMaterial: 1 as never }),
    };
    expect(await platform()).toEqual({ os: "linux", composited: false, systemTitleBar: false, nativeMaterial: false });
    window.__PELSO_INTERNALS__ = {
      ...window.__PELSO_INTERNALS__!,
      platform: async () => ({ os: "macos", composited: true, systemTitleBar: true, nativeMaterial: true }),
    };
    expect(await platform()).toEqual({ os: "macos", composited: true, systemTitleBar: true, nativeMaterial: true });
  });
});
