import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { DashboardState } from "../../app/bridge/records";
import * as bridge from "../../app/bridge/commands";
import { useDashboard } from "../../app/shell/useDashboard";
import { commandsSent, installDesktop } from "../fakeDesktop";
import { deferred } from "../deferred";

function native(label: string): DashboardState {
  return { ...structuredClone(PREVIEW_STATE), mode: "native", refreshedAt: label };
}

function setup() {
  const notify = { error: vi.fn(), success: vi.fn() };
  const hook = renderHook(() => useDashboard(notify, (key) => `t:${key}`));
  return { notify, hook };
}

describe("the held state", () => {
  it("keeps the loader after a failed first load until a state is published", async () => {
    const fake = installDesktop();
    const { notify, hook } = setup();
    await waitFor(() => expect(notify.error).toHaveBeenCalledWith("Command get_dashboard_state not found"));
    expect(hook.result.current.state).toBeNull();
    await waitFor(() => expect(fake.listening()).toEqual(["quota:updated"]));
    act(() => fake.emit("quota:updated", native("published")));
    expect(hook.result.current.state?.refreshedAt).toBe("published");
  });

  it("replaces the state with a mutation's answer and leaves it on failure", async () => {
    const fake = installDesktop({ get_dashboard_state: () => native("loaded") });
    const { notify, hook } = setup();
    await waitFor(() => expect(hook.result.current.state?.refreshedAt).toBe("loaded"));

    fake.answers.set("refresh_all", () => native("refreshed"));
    let ok: boolean | undefined;
    await act(async () => {
      ok = await hook.result.current.runMutation(bridge.refreshAll, "refreshing");
    });
    expect(ok).toBe(true);
    expect(hook.result.current.state?.refreshedAt).toBe("refreshed");

    fake.answers.set("remove_connection", () => {
      throw "The connection does not exist.";
    });
    await act(async () => {
      ok = await hook.result.current.runMutation(() => bridge.removeConnection("x"), { connectionId: "x" });
    });
    expect(ok).toBe(false);
    expect(notify.error).toHaveBeenLastCalledWith("The connection does not exist.");
    expect(hook.result.current.state?.refreshedAt).toBe("refreshed");
    expect(hook.result.current.busyId).toBeNull();
  });

  it("shows a state published during a mutation, then the mutation's own answer", async () => {
    const fake = installDesktop({ get_dashboard_state: () => native("loaded") });
    const { hook } = setup();
    await waitFor(() => expect(fake.listening()).toEqual(["quota:updated"]));
    const answer = deferred<DashboardState>();
    fake.answers.set("refresh_connection", () => answer.promise);

    let running!: Promise<boolean>;
    act(() => {
      running = hook.result.current.runMutation(() => bridge.refreshConnection("c1"), { connectionId: "c1" });
    });
    expect(hook.result.current.busyId).toBe("c1");
    act(() => fake.emit("quota:updated", native("published")));
    expect(hook.result.current.state?.refreshedAt).toBe("published");
    await act(async () => {
      answer.resolve(native("returned"));
      await running;
    });
    expect(hook.result.current.state?.refreshedAt).toBe("returned");
  });

  it("holds one busy connection: a later action takes the mark, the first to end clears it", async () => {
    const fake = installDesktop({ get_dashboard_state: () => native("loaded") });
    const { hook } = setup();
    const first = deferred<DashboardState>();
    const second = deferred<DashboardState>();
    fake.answers.set("refresh_connection", (args) => (args?.connectionId === "a" ? first.promise : second.promise));
    let a!: Promise<boolean>;
    let b!: Promise<boolean>;
    act(() => {
      a = hook.result.current.runMutation(() => bridge.refreshConnection("a"), { connectionId: "a" });
    });
    act(() => {
      b = hook.result.current.runMutation(() => bridge.refreshConnection("b"), { connectionId: "b" });
    });
    expect(hook.result.current.busyId).toBe("b");
    await act(async () => {
      first.resolve(native("a"));
      await a;
    });
    expect(hook.result.current.busyId).toBeNull();
    await act(async () => {
      second.resolve(native("b"));
      await b;
    });
    expect(hook.result.current.state?.refreshedAt).toBe("b");
  });

  it("stops listening when it goes away before the listening is set up", async () => {
    const fake = installDesktop({ get_dashboard_state: () => native("loaded") });
    const { hook } = setup();
    hook.unmount();
    await waitFor(() => expect(fake.listening()).toEqual([]));
  });
});

describe("alerts", () => {
  const allOff = { lowQuota: false, resetSoon: false, resetHappened: false };
  const oneOn = { ...allOff, resetSoon: true };

  it("switches every alert off without asking for permission", async () => {
    const fake = installDesktop({ get_dashboard_state: () => native("loaded"), set_connection_alerts: () => native("saved") });
    const { hook } = setup();
    await act(async () => {
      expect(await hook.result.current.submitAlerts("c1", allOff)).toBe(true);
    });
    expect(commandsSent(fake)).not.toContain("notification_permission_state");
    expect(hook.result.current.state?.refreshedAt).toBe("saved");
  });

  it.each([
    ["denied", "t:Alerts.PermissionRequired"],
    ["unavailable", "t:Alerts.NoNotificationService"],
  ])("changes nothing and says why when notifications are %s", async (state, reason) => {
    const fake = installDesktop({
      get_dashboard_state: () => native("loaded"),
      notification_permission_state: () => state,
      set_connection_alerts: () => native("saved"),
    });
    const { notify, hook } = setup();
    await act(async () => {
      expect(await hook.result.current.submitAlerts("c1", oneOn)).toBe(false);
      expect(await hook.result.current.testAlerts("c1")).toBe(false);
    });
    expect(commandsSent(fake)).not.toContain("set_connection_alerts");
    expect(commandsSent(fake)).not.toContain("send_test_notification");
    expect(notify.error.mock.calls).toEqual([[reason], [reason]]);
  });

  it("reports a sent test notification", async () => {
    installDesktop({
      get_dashboard_state: () => native("loaded"),
      notification_permission_state: () => "granted",
      send_test_notification: () => null,
    });
    const { notify, hook } = setup();
    await act(async () => {
      expect(await hook.result.current.testAlerts("c1")).toBe(true);
    });
    expect(notify.success).toHaveBeenCalledWith("t:Alerts.TestSent");
  });
});
