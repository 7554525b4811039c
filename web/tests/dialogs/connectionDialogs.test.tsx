import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { DashboardState } from "../../app/bridge/records";
import { AlertsDialog } from "../../app/dialogs/AlertsDialog";
import { BarsDialog } from "../../app/dialogs/BarsDialog";
import { hiddenToSave, toggleHidden } from "../../app/dialogs/barsChoice";
import i18n from "../../app/i18n/languageSetup";
import { SUPPORTED_LOCALES } from "../../app/i18n/locales";
import Page from "../../app/page";
import { formatCountdown } from "../../app/quota/resetTime";
import { deferred } from "../deferred";
import { installDesktop } from "../fakeDesktop";
import { renderApp, renderPage } from "../i18nTesting";

const NATIVE: DashboardState = { ...PREVIEW_STATE, mode: "native" };

async function openFromMenu(item: string | RegExp, provider = "Codex", account = "grace@example.com") {
  const card = (await screen.findByRole("heading", { name: provider })).closest("article") as HTMLElement;
  await userEvent.click(within(card).getByRole("button", { name: `Actions for ${provider} ${account}` }));
  await userEvent.click(await screen.findByRole("menuitem", { name: item }));
  return screen.findByRole("dialog");
}

describe("rename dialog", () => {
  it.each([
    ["a trimmed name", "  Laptop  ", "Laptop"],
    ["nothing for a blank name", "   ", null],
  ])("sends %s and closes at once", async (_name, typed, sent) => {
    const fake = installDesktop({ get_dashboard_state: () => NATIVE, rename_connection: () => NATIVE });
    renderApp(<Page />);
    const dialog = await openFromMenu("Rename");
    const field = within(dialog).getByRole("textbox", { name: "Name" });
    expect(field).toHaveAttribute("placeholder", "grace@example.com");
    await userEvent.clear(field);
    await userEvent.type(field, `${typed}{Enter}`);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(fake.calls.find((call) => call.command === "rename_connection")?.args).toEqual({
      connectionId: "codex-default",
      label: sent,
    });
  });
});

describe("quota bars dialog", () => {
  it.each([
    [[], [0], ["primary"]],
    [["primary"], [0], []],
    [["gone", "secondary"], [2], ["secondary", "credits"]],
  ])("stored %j, switching rows %j, saves %j", async (stored, switched, saved) => {
    const state = {
      ...NATIVE,
      connections: NATIVE.connections.map((c) => (c.id === "codex-default" ? { ...c, hiddenWindows: stored } : c)),
    };
    const fake = installDesktop({ get_dashboard_state: () => state, set_hidden_windows: () => NATIVE });
    renderApp(<Page />);
    const dialog = await openFromMenu("Quota Bars");
    const rows = within(dialog).getAllByRole("switch");
    expect(rows).toHaveLength(3);
    for (const index of switched) await userEvent.click(rows[index]);
    await userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(fake.calls.find((call) => call.command === "set_hidden_windows")?.args).toEqual({
      connectionId: "codex-default",
      windowKeys: saved,
    });
  });

  it("stays open with the error shown when saving fails", async () => {
    installDesktop({ get_dashboard_state: () => NATIVE, set_hidden_windows: () => Promise.reject("store is read-only") });
    renderApp(<Page />);
    const dialog = await openFromMenu("Quota Bars");
    await userEvent.click(within(dialog).getAllByRole("switch")[0]);
    await userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    expect(await screen.findByText("store is read-only")).toBeInTheDocument();
    expect(dialog).toBeInTheDocument();
    expect(within(dialog).getAllByRole("switch")[0]).not.toBeChecked();
  });

  it("keeps keys in their order and drops only missing windows", () => {
    expect(toggleHidden(["b"], "a", false)).toEqual(["b", "a"]);
    expect(toggleHidden(["b", "a"], "b", true)).toEqual(["a"]);
    expect(toggleHidden(["a"], "a", false)).toEqual(["a"]);
    expect(hiddenToSave(["x", "a", "y"], [{ key: "a", label: "A", usedPercent: 0 }])).toEqual(["a"]);
  });
});

// The text an element holds itself, not its children's.
function ownText(element: Element): string {
  return [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent).join("");
}

describe("quota bars dialog in every language", () => {
  afterEach(() => act(() => i18n.changeLanguage("en-US")));

  it.each(SUPPORTED_LOCALES)("reads a due reset in %s as the countdown's own text", async (language) => {
    await act(() => i18n.changeLanguage(language));
    const t = i18n.getFixedT(language);
    const now = Date.now();
    const later = new Date(now + 90 * 60_000 + 20_000).toISOString();
    const codex = NATIVE.connections.find((c) => c.id === "codex-default")!;
    const connection = {
      ...codex,
      windows: [
        { key: "due", label: "Due", usedPercent: 40, resetsAt: new Date(now - 5 * 60_000).toISOString() },
        { key: "later", label: "Later", usedPercent: 40, resetsAt: later },
      ],
    };
    renderPage(<BarsDialog connection={connection} onOpenChange={() => {}} onSubmit={async () => true} />);
    const dialog = await screen.findByRole("dialog");
    const resetsNow = t("Quota.Reset.Now");
    // The words of "resets in {{time}}" around the time, in this language.
    const resetsIn = t("Bars.Resets", { time: "\u0000" }).split("\u0000").map((part) => part.trim()).filter(Boolean);
    const texts = [dialog, ...dialog.querySelectorAll("*")].map(ownText);
    expect(texts.filter((text) => text.includes(resetsNow) && resetsIn.some((part) => text.includes(part)))).toEqual([]);
    expect(texts.some((text) => text.endsWith(` · ${resetsNow}`))).toBe(true);
    const countdown = formatCountdown(t, later, now);
    expect(texts.some((text) => text.endsWith(` · ${t("Bars.Resets", { time: countdown })}`))).toBe(true);
  });
});

function sent(fake: ReturnType<typeof installDesktop>, command: string) {
  return fake.calls.filter((call) => call.command === command).map((call) => call.args);
}

describe("alerts dialog", () => {
  it.each([
    ["granted", [{ connectionId: "codex-default", alerts: { lowQuota: true, resetSoon: false, resetHappened: false } }], null],
    ["denied", [], "Allow notifications to receive alerts."],
    ["unavailable", [], "No notification service is running on this desktop, so alerts cannot be shown."],
  ])("with notifications %s", async (permission, saved, refusal) => {
    const fake = installDesktop({
      get_dashboard_state: () => NATIVE,
      notification_permission_state: () => permission,
      set_connection_alerts: () => NATIVE,
    });
    renderApp(<Page />);
    const dialog = await openFromMenu(/^Alerts/);
    await userEvent.click(within(dialog).getByRole("switch", { name: /Low quota/ }));
    await userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    if (refusal) expect(await screen.findByText(refusal)).toBeInTheDocument();
    else await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(sent(fake, "set_connection_alerts")).toEqual(saved);
  });

  it("sends a test and stays open", async () => {
    const fake = installDesktop({
      get_dashboard_state: () => NATIVE,
      notification_permission_state: () => "granted",
      send_test_notification: () => null,
    });
    renderApp(<Page />);
    const dialog = await openFromMenu(/^Alerts/);
    await userEvent.click(within(dialog).getByRole("button", { name: "Send test" }));
    expect(await screen.findByText("Test notification sent.")).toBeInTheDocument();
    expect(sent(fake, "send_test_notification")).toEqual([{ connectionId: "codex-default" }]);
    expect(dialog).toBeInTheDocument();
  });
});

describe("quota optimizer dialog", () => {
  it.each([
    ["Codex", "grace@example.com", true, { connectionId: "codex-default", enabled: true }],
    ["Cursor", "linus@example.com", false, { connectionId: "cursor-team", enabled: false }],
  ])("%s: switch usable %s, saves %j", async (provider, account, usable, saved) => {
    const fake = installDesktop({ get_dashboard_state: () => NATIVE, set_auto_ping: () => NATIVE });
    renderApp(<Page />);
    const dialog = await openFromMenu(/^Quota Optimizer/, provider, account);
    const toggle = within(dialog).getByRole("switch", { name: /Start the next session early/ });
    if (usable) await userEvent.click(toggle);
    else expect(toggle).toHaveAttribute("aria-disabled", "true");
    await userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(sent(fake, "set_auto_ping")).toEqual([saved]);
  });
});

describe("a refused command of a connection dialog", () => {
  type Step = (dialog: HTMLElement) => Promise<void>;
  const save: Step = (dialog) => userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
  const sendTest: Step = (dialog) => userEvent.click(within(dialog).getByRole("button", { name: "Send test" }));
  const lowQuotaOnThenSave: Step = async (dialog) => {
    await userEvent.click(within(dialog).getByRole("switch", { name: /Low quota/ }));
    await save(dialog);
  };
  const granted = { notification_permission_state: () => "granted" };
  const asks = { notification_permission_state: () => "prompt" };
  const permissionTimeout = "The notification service did not answer the notification request";

  it.each<[string, string | RegExp, Record<string, (args?: Record<string, unknown>) => unknown>, Step, string, boolean]>([
    [
      "rename",
      "Rename",
      { rename_connection: () => Promise.reject("The connection does not exist.") },
      (dialog) => userEvent.type(within(dialog).getByRole("textbox", { name: "Name" }), "Laptop{Enter}"),
      "The connection does not exist.",
      false,
    ],
    [
      "alerts: saving",
      /^Alerts/,
      { ...granted, set_connection_alerts: () => Promise.reject("database is locked") },
      lowQuotaOnThenSave,
      "database is locked",
      true,
    ],
    ["alerts: the permission check", /^Alerts/, {}, lowQuotaOnThenSave, "Command notification_permission_state not found", true],
    [
      "alerts: the permission request before saving",
      /^Alerts/,
      { ...asks, request_notification_permission: () => Promise.reject(permissionTimeout) },
      lowQuotaOnThenSave,
      permissionTimeout,
      true,
    ],
    [
      "alerts: the permission request before a test",
      /^Alerts/,
      { ...asks, request_notification_permission: () => Promise.reject(permissionTimeout) },
      sendTest,
      permissionTimeout,
      true,
    ],
    [
      "alerts: the test notification",
      /^Alerts/,
      { ...granted, send_test_notification: () => Promise.reject("The notification could not be shown.") },
      sendTest,
      "The notification could not be shown.",
      true,
    ],
    [
      "quota optimizer",
      /^Quota Optimizer/,
      { set_auto_ping: () => Promise.reject("The connection does not exist.") },
      async (dialog) => {
        await userEvent.click(within(dialog).getByRole("switch", { name: /Start the next session early/ }));
        await save(dialog);
      },
      "The connection does not exist.",
      true,
    ],
  ])("%s: shows the native text", async (_name, item, answers, step, message, staysOpen) => {
    installDesktop({ get_dashboard_state: () => NATIVE, ...answers });
    renderApp(<Page />);
    const dialog = await openFromMenu(item);
    await step(dialog);
    expect(await screen.findByText(message)).toBeInTheDocument();
    if (staysOpen) {
      expect(dialog).toBeInTheDocument();
      expect(within(dialog).getByRole("button", { name: "Save" })).toBeEnabled();
    } else {
      await waitFor(() => expect(dialog).not.toBeInTheDocument());
    }
  });
});

describe("a connection dialog that is saving", () => {
  const closeBy: [string, (dialog: HTMLElement) => Promise<void> | void][] = [
    ["Escape", (dialog) => void fireEvent.keyDown(dialog, { key: "Escape" })],
    ["the backdrop", () => userEvent.click(document.querySelector(".backdrop") as HTMLElement)],
  ];

  it.each(closeBy)("refuses %s until its save ends, then closes only on success", async (_name, tryToClose) => {
    const answer = deferred<DashboardState>();
    const fake = installDesktop({
      get_dashboard_state: () => NATIVE,
      notification_permission_state: () => "granted",
      set_connection_alerts: () => answer.promise,
    });
    renderApp(<Page />);
    const dialog = await openFromMenu(/^Alerts/);
    await userEvent.click(within(dialog).getByRole("switch", { name: /Low quota/ }));
    await userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(sent(fake, "set_connection_alerts")).toHaveLength(1));
    await tryToClose(dialog);
    expect(dialog).toBeInTheDocument();
    expect(dialog).toHaveAttribute("aria-busy", "true");

    // A failed save keeps the dialog and the person's edits.
    await act(async () => answer.reject("database is locked"));
    expect(await screen.findByText("database is locked")).toBeInTheDocument();
    expect(within(dialog).getByRole("switch", { name: /Low quota/ })).toBeChecked();
    fake.answers.set("set_connection_alerts", () => NATIVE);
    await userEvent.click(within(dialog).getByRole("button", { name: "Save" }));
    await waitFor(() => expect(dialog).not.toBeInTheDocument());
  });

  const grace = NATIVE.connections.find((c) => c.id === "codex-default")!;
  const ada = NATIVE.connections.find((c) => c.id === "claude-work")!;

  function alertsDialog(onSubmit: (id: string) => Promise<boolean>) {
    const onOpenChange = vi.fn();
    const props = { onOpenChange, onSubmit, onTest: async () => true };
    const view = renderPage(<AlertsDialog connection={grace} {...props} />);
    return { onOpenChange, show: (connection: typeof grace | null) => view.rerender(<AlertsDialog connection={connection} {...props} />) };
  }

  it("neither blocks nor closes the dialog of another connection opened after it went away", async () => {
    const save = deferred<boolean>();
    const { onOpenChange, show } = alertsDialog(() => save.promise);
    await userEvent.click(await screen.findByRole("button", { name: "Save" }));
    expect(screen.getByRole("dialog", { hidden: true })).toHaveAttribute("aria-busy", "true");

    // The root dropped the first connection (it was removed) and the person opened another.
    show(null);
    show(ada);
    const other = await screen.findByRole("dialog");
    expect(other).not.toHaveAttribute("aria-busy");
    expect(within(other).getByRole("button", { name: "Save" })).toBeEnabled();
    await act(async () => save.resolve(true));
    expect(onOpenChange.mock.calls).toEqual([]);
    expect(other).toBeInTheDocument();
  });

  it("ends its busy state when the submit throws", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { onOpenChange } = alertsDialog(() => Promise.reject(new TypeError("a fault of the page")));
    await userEvent.click(await screen.findByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getByRole("dialog")).not.toHaveAttribute("aria-busy"));
    expect(screen.getByRole("button", { name: "Save" })).toBeEnabled();
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith(expect.any(TypeError));
  });
});
