import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { DashboardState } from "../../app/bridge/records";
import Page from "../../app/page";
import { installDesktop } from "../fakeDesktop";
import { renderApp } from "../i18nTesting";

const NATIVE: DashboardState = { ...PREVIEW_STATE, mode: "native" };
const ACTIONS = "Actions for Codex grace@example.com";

type Opening = (user: ReturnType<typeof userEvent.setup>, entry: string | RegExp) => Promise<void>;

const byPointer: Opening = async (user, entry) => {
  await user.click(screen.getByRole("button", { name: ACTIONS }));
  await user.click(await screen.findByRole("menuitem", { name: entry }));
};

const byKeys: Opening = async (user, entry) => {
  screen.getByRole("button", { name: ACTIONS }).focus();
  await user.keyboard("{Enter}");
  const item = await screen.findByRole("menuitem", { name: entry });
  while (document.activeElement !== item) await user.keyboard("{ArrowDown}");
  await user.keyboard("{Enter}");
};

async function showAccountsPage(user: ReturnType<typeof userEvent.setup>) {
  await user.click(await screen.findByRole("button", { name: "Settings" }));
  await user.click(await screen.findByRole("button", { name: /^Codex/ }));
  await screen.findByRole("button", { name: ACTIONS });
}

// The menu gives the focus back to its button as it closes; a dialog it opened must keep it.
async function expectFocusKept(where: () => void) {
  await waitFor(where);
  await act(() => new Promise((settled) => setTimeout(settled, 50)));
  where();
}

describe("a dialog opened from a card's actions menu", () => {
  it.each<[string, boolean, Opening]>([
    ["the pointer on the dashboard", false, byPointer],
    ["the keys on the dashboard", false, byKeys],
    ["the pointer on the accounts page", true, byPointer],
    ["the keys on the accounts page", true, byKeys],
  ])("rename by %s: the name field has the focus and Escape closes it", async (_way, accountsPage, opening) => {
    installDesktop({ get_dashboard_state: () => NATIVE });
    renderApp(<Page />);
    const user = userEvent.setup();
    if (accountsPage) await showAccountsPage(user);
    else await screen.findByRole("button", { name: ACTIONS });
    await opening(user, "Rename");
    const dialog = await screen.findByRole("dialog", { name: "Rename account" });
    const field = within(dialog).getByRole("textbox", { name: "Name" });
    await expectFocusKept(() => expect(field).toHaveFocus());
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});
