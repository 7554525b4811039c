import { act, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { DashboardState } from "../../app/bridge/records";
import Page from "../../app/page";
import { LaunchAtLoginRow } from "../../app/settings/LaunchAtLoginRow";
import { deferred } from "../deferred";
import { commandsSent, installDesktop } from "../fakeDesktop";
import { renderApp, renderPage } from "../i18nTesting";

const OFFER = { version: "0.13.0", currentVersion: "0.12.0" };

function stored(change: Partial<DashboardState["settings"]> = {}): DashboardState {
  const state = structuredClone(PREVIEW_STATE);
  return { ...state, mode: "native", settings: { ...state.settings, ...change } };
}

async function openSettings() {
  renderApp(<Page />);
  await userEvent.click(await screen.findByRole("button", { name: "Settings" }));
  await screen.findByRole("heading", { name: "General" });
}

function control(name: string) {
  return screen.getByRole(name.startsWith("Update") ? "combobox" : "switch", { name });
}

const SETTINGS_CONTROLS = ["Show menu bar item", "Enable anonymous usage data", "Update channel"];

describe("the stored settings' switches", () => {
  it.each([
    { label: "Show menu bar item", command: "set_menu_bar_item_visible", args: { visible: false }, setting: "showMenuBarItem" },
    { label: "Enable anonymous usage data", command: "set_telemetry_enabled", args: { enabled: false }, setting: "telemetryEnabled" },
  ] as const)("$label sends $command, holds every settings control busy, then shows the answer", async ({ label, command, args, setting }) => {
    const answer = deferred<DashboardState>();
    const fake = installDesktop({ get_dashboard_state: () => stored(), fetch_update: () => null, launch_at_login_enabled: () => false });
    fake.answers.set(command, () => answer.promise);
    await openSettings();
    await waitFor(() => expect(control("Update channel")).not.toHaveAttribute("data-disabled"));

    await userEvent.click(control(label));
    expect(fake.calls.find((call) => call.command === command)?.args).toEqual(args);
    for (const name of SETTINGS_CONTROLS) expect(control(name)).toHaveAttribute("data-disabled");

    await act(async () => answer.resolve(stored({ [setting]: false })));
    expect(control(label)).not.toBeChecked();
    for (const name of SETTINGS_CONTROLS) expect(control(name)).not.toHaveAttribute("data-disabled");
  });

  it("shows a refused change as a toast and keeps the stored value", async () => {
    installDesktop({
      get_dashboard_state: () => stored(),
      fetch_update: () => null,
      launch_at_login_enabled: () => false,
      set_telemetry_enabled: () => Promise.reject("The settings could not be saved."),
    });
    await openSettings();
    await userEvent.click(control("Enable anonymous usage data"));
    expect(await screen.findByText("The settings could not be saved.")).toBeInTheDocument();
    expect(control("Enable anonymous usage data")).toBeChecked();
  });
});

describe("the update channel", () => {
  async function choose(name: string) {
    await userEvent.click(control("Update channel"));
    await userEvent.click(await screen.findByRole("option", { name }));
  }

  it("calls nothing when the channel already set is chosen", async () => {
    const fake = installDesktop({ get_dashboard_state: () => stored(), fetch_update: () => null, launch_at_login_enabled: () => false });
    await openSettings();
    await waitFor(() => expect(control("Update channel")).not.toHaveAttribute("data-disabled"));
    const before = commandsSent(fake).length;
    await choose("Stable");
    expect(commandsSent(fake).slice(before)).toEqual([]);
  });

  it("checks the new channel's feed at once after a change while an update waits", async () => {
    let offer: typeof OFFER | null = OFFER;
    const fake = installDesktop({
      get_dashboard_state: () => stored(),
      fetch_update: () => offer,
      download_update: () => null,
      launch_at_login_enabled: () => false,
      set_update_channel: () => {
        offer = null;
        return stored({ updateChannel: "nightly" });
      },
    });
    await openSettings();
    expect(await screen.findByRole("button", { name: "Restart to update" })).toBeInTheDocument();
    const before = commandsSent(fake).length;
    await choose("Nightly");
    expect(await screen.findByText("Version 0.12.0")).toBeInTheDocument();
    expect(commandsSent(fake).slice(before)).toEqual(["set_update_channel", "fetch_update"]);
    expect(fake.calls.find((call) => call.command === "set_update_channel")?.args).toEqual({ channel: "nightly" });
    expect(screen.queryByRole("button", { name: /Update ready/ })).toBeNull();
  });

  it("does not check again when the change fails", async () => {
    const fake = installDesktop({
      get_dashboard_state: () => stored(),
      fetch_update: () => null,
      launch_at_login_enabled: () => false,
      set_update_channel: () => Promise.reject("The database is locked."),
    });
    await openSettings();
    await waitFor(() => expect(control("Update channel")).not.toHaveAttribute("data-disabled"));
    const before = commandsSent(fake).length;
    await choose("Nightly");
    expect(await screen.findByText("The database is locked.")).toBeInTheDocument();
    expect(commandsSent(fake).slice(before)).toEqual(["set_update_channel"]);
    expect(control("Update channel")).toHaveTextContent("Stable");
  });
});

describe("outside the desktop shell", () => {
  it("offers no updates and sends nothing", async () => {
    await openSettings();
    expect(screen.getByText("Updates are available in the installed app only.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeDisabled();
    expect(control("Update channel")).toHaveAttribute("data-disabled");
  });
});

describe("launch at login", () => {
  const fails = () => Promise.reject("The autostart folder cannot be written.");

  it.each([
    { name: "a failed first read shows off", read: [fails], set: () => true, wanted: null, shown: false, refused: false },
    { name: "the answer of the change, not the wish", read: [() => false], set: () => false, wanted: true, shown: false, refused: false },
    { name: "the state read back after a failed change", read: [() => false, () => true], set: fails, wanted: true, shown: true, refused: true },
    { name: "the opposite of the wish when the read fails too", read: [() => true, fails], set: fails, wanted: false, shown: true, refused: true },
  ])("shows $name", async ({ read, set, wanted, shown, refused }) => {
    const reads = [...read];
    const fake = installDesktop({ launch_at_login_enabled: () => reads.shift()!(), set_launch_at_login: set });
    renderPage(<LaunchAtLoginRow />);
    const toggle = screen.getByRole("switch", { name: "Enable launch at login" });
    expect(toggle).toHaveAttribute("data-disabled");
    await waitFor(() => expect(toggle).not.toHaveAttribute("data-disabled"));
    if (wanted !== null) {
      await userEvent.click(toggle);
      await waitFor(() => expect(commandsSent(fake)).toContain("set_launch_at_login"));
      expect(fake.calls.find((call) => call.command === "set_launch_at_login")?.args).toEqual({ enabled: wanted });
    }
    await waitFor(() => expect(reads).toEqual([]));
    await waitFor(() => (shown ? expect(toggle).toBeChecked() : expect(toggle).not.toBeChecked()));
    // Only a refused change speaks; a first read that fails is not the person's doing.
    if (refused) expect(await screen.findByText("The autostart folder cannot be written.")).toBeInTheDocument();
    else expect(screen.queryByText("The autostart folder cannot be written.")).not.toBeInTheDocument();
  });
});
