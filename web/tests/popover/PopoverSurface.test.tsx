import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { DashboardState, TraySummary } from "../../app/bridge/records";
import { saveFilters } from "../../app/dashboard/filters";
import { nextTraySummary, popoverHeight } from "../../app/popover/popoverChoices";
import { PopoverSurface } from "../../app/popover/PopoverSurface";
import { commandsSent, installDesktop } from "../fakeDesktop";
import { renderPage } from "../i18nTesting";

// jsdom lays nothing out: the heights come from this table, the observer from the test.
const heights = { header: 40, rows: 300 };
let observed: (() => void) | undefined;

beforeEach(() => {
  // The scroll area asks for animations once it sees an observer; jsdom has none.
  Element.prototype.getAnimations ??= () => [];
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(private callback: () => void) {}
      observe() {
        observed = () => this.callback();
      }
      disconnect() {
        observed = undefined;
      }
    },
  );
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const height = this.tagName === "HEADER" ? heights.header : heights.rows;
    return { height, width: 440, top: 0, left: 0, right: 440, bottom: height, x: 0, y: 0, toJSON: () => ({}) };
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  heights.rows = 300;
});

function Surface({ initial, nativeMaterial = false }: { initial: DashboardState; nativeMaterial?: boolean }) {
  const [state, setState] = useState(initial);
  return (
    <PopoverSurface
      state={state}
      refreshing={false}
      onRefresh={() => {}}
      onStateChange={setState}
      composited
      nativeMaterial={nativeMaterial}
    />
  );
}

function withPin(summary: TraySummary | undefined): DashboardState {
  return { ...PREVIEW_STATE, settings: { ...PREVIEW_STATE.settings, traySummary: summary } };
}

const claudeOnly: DashboardState = {
  ...PREVIEW_STATE,
  connections: PREVIEW_STATE.connections.filter((connection) => connection.provider === "claude"),
};

// The rows' labels, without the page's toast region beside them.
async function rowLabels() {
  const rows = await screen.findAllByRole("region", { name: (name) => name !== "Notifications" });
  return rows.map((row) => row.getAttribute("aria-label"));
}

describe("popover height", () => {
  it.each([
    [40, 300, 342],
    [40, 0, 120],
    [40, 2000, 760],
    [0, 118, 120],
  ])("header %d and rows %d ask for %d", (header, rows, wanted) => {
    expect(popoverHeight(header, rows)).toBe(wanted);
  });

  it("follows the rows' size and stops when the surface goes away", async () => {
    const fake = installDesktop();
    const view = renderPage(<Surface initial={PREVIEW_STATE} />);
    await waitFor(() => expect(fake.setSize).toHaveBeenLastCalledWith(window.innerWidth, 342));
    heights.rows = 1200;
    observed?.();
    await waitFor(() => expect(fake.setSize).toHaveBeenLastCalledWith(window.innerWidth, 760));
    view.unmount();
    expect(observed).toBeUndefined();
    expect(document.documentElement.dataset.surface).toBeUndefined();
  });

  it("asks nothing of a plain browser", async () => {
    renderPage(<Surface initial={PREVIEW_STATE} />);
    expect(await screen.findByRole("button", { name: "Refresh quotas" })).toBeInTheDocument();
    expect(document.querySelector("[data-native-material]")).toBeNull();
  });
});

describe("the popover's fill", () => {
  // "true": the tint over the desktop's material; "false": the theme's opaque background.
  it.each([
    ["a material drawn behind it", true, "true"],
    ["nothing drawn behind it", false, "false"],
  ])("in the desktop app with %s", async (_name, nativeMaterial, wanted) => {
    installDesktop();
    const view = renderPage(<Surface initial={PREVIEW_STATE} nativeMaterial={nativeMaterial} />);
    await screen.findByRole("button", { name: "Refresh quotas" });
    expect(view.container.querySelector("[data-native-material]")?.getAttribute("data-native-material")).toBe(wanted);
  });
});

describe("the pin", () => {
  it.each([
    ["pins an unpinned window", undefined, "claude-work", "five_hour", { connectionId: "claude-work", windowKey: "five_hour" }],
    ["unpins the pinned window", { connectionId: "claude-work", windowKey: "five_hour" }, "claude-work", "five_hour", null],
    ["moves to another window", { connectionId: "claude-work", windowKey: "five_hour" }, "claude-work", "seven_day", { connectionId: "claude-work", windowKey: "seven_day" }],
    ["moves to the same key of another account", { connectionId: "claude-work", windowKey: "five_hour" }, "claude-personal", "five_hour", { connectionId: "claude-personal", windowKey: "five_hour" }],
  ])("%s", (_name, current, connectionId, key, wanted) => {
    expect(nextTraySummary(current, connectionId, key)).toEqual(wanted);
  });

  it("sends the choice and shows the pin the native side answers with", async () => {
    const fake = installDesktop({
      set_tray_summary: (args) => withPin((args?.summary as TraySummary | null) ?? undefined),
    });
    renderPage(<Surface initial={withPin({ connectionId: "claude-work", windowKey: "five_hour" })} />);
    const personal = await screen.findByRole("region", { name: /ada\.home/ });
    await userEvent.click(within(personal).getByRole("button", { name: "Show Session (5h) in the menu bar" }));
    await waitFor(() =>
      expect(within(personal).getByRole("button", { name: "Session (5h) shown in the menu bar" })).toBeInTheDocument(),
    );
    const work = screen.getByRole("region", { name: /Claude Code Work/ });
    expect(within(work).queryByRole("button", { name: /shown in the menu bar/ })).toBeNull();
    expect(fake.calls.at(-1)).toEqual({
      command: "set_tray_summary",
      args: { summary: { connectionId: "claude-personal", windowKey: "five_hour" } },
    });
  });

  it("keeps the old pin when the native side refuses, and says why", async () => {
    installDesktop({ set_tray_summary: () => Promise.reject("disk full") });
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    renderPage(<Surface initial={withPin({ connectionId: "claude-work", windowKey: "five_hour" })} />);
    const work = await screen.findByRole("region", { name: /Claude Code Work/ });
    await userEvent.click(within(work).getByRole("button", { name: "Session (5h) shown in the menu bar" }));
    await waitFor(() => expect(logged).toHaveBeenCalledWith(expect.stringContaining("disk full")));
    expect(within(screen.getByRole("region", { name: "Notifications" })).getByText("disk full")).toBeInTheDocument();
    expect(within(work).getByRole("button", { name: "Session (5h) shown in the menu bar" })).toBeInTheDocument();
  });
});

describe("the keyboard", () => {
  const takeEscape = (event: KeyboardEvent) => {
    if (event.key === "Escape") event.preventDefault();
  };
  afterEach(() => document.removeEventListener("keydown", takeEscape, true));

  it.each([
    ["Escape hides it", "{Escape}", false, ["hide_popover"]],
    ["an Escape an open list inside took leaves it", "{Escape}", true, []],
    ["another key leaves it", "a", false, []],
  ])("%s", async (_name, keys, listTakesEscape, wanted) => {
    const fake = installDesktop({ hide_popover: () => null });
    renderPage(<Surface initial={PREVIEW_STATE} />);
    await screen.findByRole("button", { name: "Refresh quotas" });
    if (listTakesEscape) document.addEventListener("keydown", takeEscape, true);
    await userEvent.keyboard(keys);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(commandsSent(fake).filter((command) => command === "hide_popover")).toEqual(wanted);
  });

  it.each([
    ["hovered", (user: ReturnType<typeof userEvent.setup>, button: HTMLElement) => user.hover(button)],
    ["focused", (_user: ReturnType<typeof userEvent.setup>, button: HTMLElement) => Promise.resolve(button.focus())],
  ])("one Escape hides it while the tooltip of a %s control shows", async (_how, reach) => {
    const user = userEvent.setup();
    const fake = installDesktop({ hide_popover: () => null });
    renderPage(<Surface initial={PREVIEW_STATE} />);
    await reach(user, await screen.findByRole("button", { name: "Refresh quotas" }));
    expect(await screen.findByText("Refresh quotas")).toBeInTheDocument();
    await user.keyboard("{Escape}");
    await waitFor(() => expect(commandsSent(fake).filter((command) => command === "hide_popover")).toEqual(["hide_popover"]));
  });
});

describe("the popover's filters and buttons", () => {
  it("hides the filters for one provider and ignores a stored provider filter", async () => {
    saveFilters("popover", { provider: "codex", sort: "name" });
    renderPage(<Surface initial={claudeOnly} />);
    expect(await rowLabels()).toEqual([
      "Claude Code ada.home@example.com",
      "Claude Code Work",
    ]);
    expect(screen.queryByRole("combobox", { name: "Filter by provider" })).toBeNull();
  });

  it("applies the stored provider filter once a second provider is there", async () => {
    saveFilters("popover", { provider: "codex", sort: "name" });
    renderPage(<Surface initial={PREVIEW_STATE} />);
    expect(await rowLabels()).toEqual(["Codex grace@example.com"]);
  });

  it("shows the empty line without enabled connections", async () => {
    const off = PREVIEW_STATE.connections.map((connection) => ({ ...connection, enabled: false }));
    renderPage(<Surface initial={{ ...PREVIEW_STATE, connections: off }} />);
    expect(await screen.findByText("No accounts to show.")).toBeInTheDocument();
  });

  it.each([
    ["opens the main window after hiding", () => null, ["hide_popover", "open_main_window"], null],
    ["does not open the main window when hiding fails", () => Promise.reject("no popover"), ["hide_popover"], "no popover"],
  ])("%s", async (_name, hide, wanted, toast) => {
    const fake = installDesktop({ hide_popover: hide, open_main_window: () => null });
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderPage(<Surface initial={PREVIEW_STATE} />);
    await userEvent.click(await screen.findByRole("button", { name: "Open dashboard" }));
    await waitFor(() => expect(fake.calls.map((call) => call.command)).toContain("hide_popover"));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(fake.calls.map((call) => call.command).filter((command) => command !== "get_codex_resets_status")).toEqual(wanted);
    const toasts = within(screen.getByRole("region", { name: "Notifications" }));
    if (toast) expect(toasts.getByText(toast)).toBeInTheDocument();
    else expect(toasts.queryByRole("dialog")).toBeNull();
  });

  it("says why the main window did not open", async () => {
    installDesktop({ hide_popover: () => null });
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderPage(<Surface initial={PREVIEW_STATE} />);
    await userEvent.click(await screen.findByRole("button", { name: "Open dashboard" }));
    expect(await screen.findByText("Command open_main_window not found")).toBeInTheDocument();
  });
});
