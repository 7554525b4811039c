// The page as a keyboard and a screen reader meet it: where the focus goes
// after each action, what the countdown tells, the landmarks and headings,
// and the names the page gives its regions and its window.
import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { DashboardState } from "../../app/bridge/records";
import i18n from "../../app/i18n/languageSetup";
import Page from "../../app/page";
import { QuotaBars } from "../../app/quota/QuotaBars";
import { formatResetDate } from "../../app/quota/resetTime";
import { deferred } from "../deferred";
import { installDesktop } from "../fakeDesktop";
import { renderApp, renderPage } from "../i18nTesting";

const NATIVE: DashboardState = { ...PREVIEW_STATE, mode: "native" };
const CODEX_ACTIONS = "Actions for Codex grace@example.com";

function openAt(search: string) {
  window.history.replaceState(null, "", `/${search}`);
}

afterEach(() => openAt(""));

function without(id: string): DashboardState {
  return { ...NATIVE, connections: NATIVE.connections.filter((connection) => connection.id !== id) };
}

function only(id: string): DashboardState {
  return { ...NATIVE, connections: NATIVE.connections.filter((connection) => connection.id === id) };
}

function actionButtons(): HTMLElement[] {
  return screen.getAllByRole("button", { name: /^Actions for / });
}

type User = ReturnType<typeof userEvent.setup>;

// Keys only, as a person without a pointer would do it.
async function chooseFromMenu(user: User, trigger: string, item: string) {
  screen.getByRole("button", { name: trigger }).focus();
  await user.keyboard("{Enter}");
  const entry = await screen.findByRole("menuitem", { name: item });
  await waitFor(() => expect(screen.getAllByRole("menuitem")).toContain(document.activeElement));
  while (document.activeElement !== entry) await user.keyboard("{ArrowDown}");
  await user.keyboard("{Enter}");
}

describe("the focus after an action", () => {
  const refreshed = deferred<DashboardState>();

  it("stays on the toolbar's Refresh while it runs and after", async () => {
    const answer = deferred<DashboardState>();
    installDesktop({ get_dashboard_state: () => NATIVE, refresh_all: () => answer.promise });
    renderApp(<Page />);
    const user = userEvent.setup();
    const refresh = await screen.findByRole("button", { name: "Refresh" });
    refresh.focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(refresh).toHaveAttribute("aria-disabled", "true"));
    expect(refresh).toHaveFocus();
    await act(async () => answer.resolve(NATIVE));
    await waitFor(() => expect(refresh).not.toHaveAttribute("aria-disabled", "true"));
    expect(refresh).toHaveFocus();
  });

  it.each<{
    name: string;
    answers: Record<string, () => unknown>;
    action: (user: User) => Promise<void>;
    focused: (buttonsBefore: string[]) => HTMLElement;
  }>([
    {
      name: "the card's button, once a refresh from its menu has ended",
      answers: { refresh_connection: () => refreshed.promise },
      action: async (user) => {
        await chooseFromMenu(user, CODEX_ACTIONS, "Refresh");
        // The menu has closed onto a disabled button before the answer comes.
        await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
        const trigger = screen.getByRole("button", { name: CODEX_ACTIONS });
        expect(trigger).toBeDisabled();
        // The web view drops the focus of a control that is switched off; jsdom keeps it.
        trigger.blur();
        await act(async () => refreshed.resolve(NATIVE));
      },
      focused: () => screen.getByRole("button", { name: CODEX_ACTIONS }),
    },
    {
      name: "the next card's button after a removal",
      answers: { remove_connection: () => without("codex-default") },
      action: (user) => chooseFromMenu(user, CODEX_ACTIONS, "Remove"),
      focused: (before) => screen.getByRole("button", { name: before[before.indexOf(CODEX_ACTIONS) + 1] }),
    },
    {
      name: "the view's heading after the last card is removed",
      answers: { get_dashboard_state: () => only("codex-default"), remove_connection: () => ({ ...NATIVE, connections: [] }) },
      action: (user) => chooseFromMenu(user, CODEX_ACTIONS, "Remove"),
      focused: () => screen.getByRole("heading", { level: 1, name: "Quotas" }),
    },
    {
      name: "the card's button after its last reset credit is used",
      answers: { use_reset_credit: () => ({ ...NATIVE, connections: NATIVE.connections.map((c) => ({ ...c, resetCredits: [] })) }) },
      action: async (user) => {
        screen.getByRole("button", { name: "1 reset available" }).focus();
        await user.keyboard("{Enter}");
        await user.click(await screen.findByRole("button", { name: "Use" }));
        await user.click(await screen.findByRole("button", { name: "Use credit" }));
        await waitFor(() => expect(screen.queryByRole("button", { name: "1 reset available" })).toBeNull());
      },
      focused: () => screen.getByRole("button", { name: CODEX_ACTIONS }),
    },
  ])("goes to $name", async ({ answers, action, focused }) => {
    installDesktop({ get_dashboard_state: () => NATIVE, ...answers });
    renderApp(<Page />);
    const user = userEvent.setup();
    await screen.findByRole("button", { name: CODEX_ACTIONS });
    const before = actionButtons().map((button) => button.getAttribute("aria-label") ?? "");
    await action(user);
    await waitFor(() => expect(focused(before)).toHaveFocus());
  });

  it.each<{ name: string; steps: { press: string; heading: string }[] }>([
    { name: "to the settings and back", steps: [{ press: "Settings", heading: "Settings" }, { press: "Back to dashboard", heading: "Quotas" }] },
    { name: "to a provider and back", steps: [{ press: "Settings", heading: "Settings" }, { press: "Codex", heading: "Codex" }, { press: "Back to settings", heading: "Settings" }] },
  ])("moves to the new view's heading on the way $name", async ({ steps }) => {
    installDesktop({ get_dashboard_state: () => NATIVE, fetch_update: () => null, launch_at_login_enabled: () => false });
    renderApp(<Page />);
    const user = userEvent.setup();
    await screen.findByRole("button", { name: CODEX_ACTIONS });
    for (const { press, heading } of steps) {
      screen.getByRole("button", { name: new RegExp(`^${press}`) }).focus();
      await user.keyboard("{Enter}");
      await waitFor(() => expect(screen.getByRole("heading", { level: 1, name: heading })).toHaveFocus());
    }
  });
});

// The web view plays the menu's closing: an answer that comes at once lands
// while the menu still holds the focus. The test ends the closing when it wants.
function holdTheMenuClosing() {
  const closing = deferred<void>();
  const animation = { finished: closing.promise, effect: { getTiming: () => ({ duration: 150, iterations: 1 }) }, playState: "running", pending: false };
  Element.prototype.getAnimations = function (this: Element) {
    return this.matches('[role="menu"][data-ending-style]') ? [animation as unknown as Animation] : [];
  };
  return () => act(async () => closing.resolve());
}

describe("the focus after an instant answer", () => {
  afterEach(() => {
    delete (Element.prototype as Partial<Element>).getAnimations;
  });

  it.each<{
    name: string;
    answers: Record<string, () => unknown>;
    open?: string[];
    trigger: string;
    item: string;
    focused: (buttonsBefore: string[]) => HTMLElement;
  }>([
    {
      name: "Remove hands it to the next card's button",
      answers: { remove_connection: () => without("codex-default") },
      trigger: CODEX_ACTIONS,
      item: "Remove",
      focused: (before) => screen.getByRole("button", { name: before[before.indexOf(CODEX_ACTIONS) + 1] }),
    },
    {
      name: "Disable hands it to the next card's button",
      answers: { set_connection_enabled: () => without("codex-default") },
      trigger: CODEX_ACTIONS,
      item: "Disable",
      focused: (before) => screen.getByRole("button", { name: before[before.indexOf(CODEX_ACTIONS) + 1] }),
    },
    {
      name: "Remove of the last card hands it to the view's heading",
      answers: { get_dashboard_state: () => only("codex-default"), remove_connection: () => ({ ...NATIVE, connections: [] }) },
      trigger: CODEX_ACTIONS,
      item: "Remove",
      focused: () => screen.getByRole("heading", { level: 1, name: "Quotas" }),
    },
    {
      name: "Remove on a provider's page hands it to the next row's button",
      answers: { remove_connection: () => without("claude-work") },
      open: ["Settings", "Claude Code"],
      trigger: "Actions for Claude Code Work",
      item: "Remove",
      focused: () => screen.getByRole("button", { name: "Actions for Claude Code ada.home@example.com" }),
    },
  ])("$name", async ({ answers, open = [], trigger, item, focused }) => {
    installDesktop({ get_dashboard_state: () => NATIVE, fetch_update: () => null, launch_at_login_enabled: () => false, ...answers });
    renderApp(<Page />);
    const user = userEvent.setup();
    await screen.findByRole("button", { name: CODEX_ACTIONS });
    for (const press of open) await user.click(screen.getByRole("button", { name: new RegExp(`^${press}`) }));
    await screen.findByRole("button", { name: trigger });
    const before = actionButtons().map((button) => button.getAttribute("aria-label") ?? "");
    const endClosing = holdTheMenuClosing();
    await chooseFromMenu(user, trigger, item);
    await waitFor(() => expect(screen.queryByRole("button", { name: trigger })).toBeNull());
    expect(document.querySelector('[role="menu"][data-ending-style]')).not.toBeNull();
    await endClosing();
    await waitFor(() => expect(focused(before)).toHaveFocus());
  });
});

describe("the countdown to a reset", () => {
  it("takes the focus and is described by the exact date", async () => {
    const resetsAt = new Date(Date.now() + 90 * 60_000 + 20_000).toISOString();
    renderPage(<QuotaBars windows={[{ key: "five_hour", label: "Session", usedPercent: 40, resetsAt }]} />);
    const user = userEvent.setup();
    await user.tab();
    const countdown = screen.getByText("1h 30m");
    expect(countdown).toHaveFocus();
    expect(countdown).toHaveAccessibleDescription(`Resets ${formatResetDate(resetsAt, "en-US")}`);
  });
});

// Heading levels in document order: the first is 1 and none skips a level on the way down.
function headingLevels(): number[] {
  return screen.getAllByRole("heading").map((heading) => Number(heading.tagName.slice(1)));
}

function skips(levels: number[]): boolean {
  return levels.some((level, index) => level > (index === 0 ? 1 : levels[index - 1] + 1));
}

describe("landmarks and headings", () => {
  it.each([
    { name: "the quota page", open: [] as string[], heading: "Quotas" },
    { name: "the settings page", open: ["Settings"], heading: "Settings" },
    { name: "a provider's page", open: ["Settings", "Codex"], heading: "Codex" },
  ])("give $name one main landmark and headings that do not skip", async ({ open, heading }) => {
    installDesktop({ get_dashboard_state: () => NATIVE, fetch_update: () => null, launch_at_login_enabled: () => false });
    renderApp(<Page />);
    await screen.findByRole("button", { name: CODEX_ACTIONS });
    for (const press of open) await userEvent.click(screen.getByRole("button", { name: new RegExp(`^${press}`) }));
    await screen.findByRole("heading", { level: 1, name: heading });
    expect(screen.getAllByRole("main")).toHaveLength(1);
    const levels = headingLevels();
    expect(levels[0]).toBe(1);
    expect(skips(levels)).toBe(false);
  });

  it("give the popover one main landmark around its rows", async () => {
    openAt("?surface=popover");
    installDesktop({ get_dashboard_state: () => NATIVE });
    renderApp(<Page />);
    const main = await screen.findByRole("main");
    expect(within(main).getByRole("region", { name: "Codex grace@example.com" })).toBeInTheDocument();
    expect(screen.getAllByRole("main")).toHaveLength(1);
  });
});

describe("names a screen reader speaks", () => {
  afterEach(() => act(() => i18n.changeLanguage("en-US")));

  it.each([
    { language: "en-US", toasts: "Notifications", popover: "Pelso AI Quota Tracker — Quotas" },
    { language: "pt-BR", toasts: "Notificações", popover: "Pelso AI Quota Tracker — Cotas" },
    { language: "fi-FI", toasts: "Ilmoitukset", popover: "Pelso AI Quota Tracker — Kiintiöt" },
  ])("are in $language: the toasts' region and the popover window", async ({ language, toasts, popover }) => {
    await act(() => i18n.changeLanguage(language));
    openAt("?surface=popover");
    installDesktop({ get_dashboard_state: () => NATIVE, set_language: () => null });
    renderApp(<Page />);
    expect(await screen.findByRole("region", { name: toasts })).toBeInTheDocument();
    await waitFor(() => expect(document.title).toBe(popover));
  });

  it("names the main window after the product in every language", async () => {
    await act(() => i18n.changeLanguage("fi-FI"));
    installDesktop({ get_dashboard_state: () => NATIVE, set_language: () => null });
    renderApp(<Page />);
    await screen.findAllByRole("button", { name: /^Toiminnot: / });
    expect(document.title).toBe("Pelso AI Quota Tracker");
  });
});
