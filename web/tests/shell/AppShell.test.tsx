import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { Provider } from "../../app/bridge/records";
import Page from "../../app/page";
import { installDesktop } from "../fakeDesktop";
import { renderApp } from "../i18nTesting";

function openAt(search: string) {
  window.history.replaceState(null, "", `/${search}`);
}

afterEach(() => openAt(""));

describe("the page", () => {
  it("shows a missing native command as an error toast, never a blank page", async () => {
    const fake = installDesktop({ get_dashboard_state: () => ({ ...PREVIEW_STATE, mode: "native" }) });
    renderApp(<Page />);
    const card = (await screen.findByRole("heading", { name: "Codex" })).closest("article") as HTMLElement;
    await userEvent.click(within(card).getByRole("button", { name: "Actions for Codex grace@example.com" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "Refresh" }));
    expect(await screen.findByText("Command refresh_connection not found")).toBeInTheDocument();
    expect(screen.getByRole("heading", { name: "Codex" })).toBeInTheDocument();
    expect(fake.calls.map((call) => call.command)).toContain("refresh_connection");
  });

  it("says whether nothing is connected or nothing matches", async () => {
    const off = PREVIEW_STATE.connections.map((c) => ({ ...c, enabled: false }));
    const fake = installDesktop({ get_dashboard_state: () => ({ ...PREVIEW_STATE, connections: off }) });
    renderApp(<Page />);
    expect(await screen.findByText("No accounts match these filters.")).toBeInTheDocument();
    await waitFor(() => expect(fake.listening()).toContain("quota:updated"));
    fake.emit("quota:updated", { ...PREVIEW_STATE, connections: [] });
    expect(await screen.findByText("No accounts connected yet.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Connect a provider" }));
    expect(await screen.findByRole("heading", { name: "Settings" })).toBeInTheDocument();
  });

  it("checks for updates when the main window starts, even when the first state fails to load", async () => {
    const fake = installDesktop({ get_dashboard_state: () => Promise.reject("database is locked"), fetch_update: () => null });
    renderApp(<Page />);
    expect(await screen.findByText("database is locked")).toBeInTheDocument();
    await waitFor(() => expect(fake.calls.map((call) => call.command)).toContain("fetch_update"));
    // The state arriving later keeps the controller that already checked.
    await waitFor(() => expect(fake.listening()).toContain("quota:updated"));
    fake.emit("quota:updated", { ...PREVIEW_STATE, mode: "native" });
    expect(await screen.findByRole("heading", { name: "Codex" })).toBeInTheDocument();
    expect(fake.calls.filter((call) => call.command === "fetch_update")).toHaveLength(1);
  });

  it("draws a row of a provider it does not know as an error card that can be removed", async () => {
    // A store written by a newer version: the native side sends the stored provider text.
    const newer = {
      ...PREVIEW_STATE.connections[0],
      id: "newer",
      provider: "windsurf" as string as Provider,
      status: "error" as const,
      lastError: "Unknown provider.",
      windows: [],
      resetCredits: [],
    };
    const fake = installDesktop({
      get_dashboard_state: () => ({ ...PREVIEW_STATE, mode: "native", connections: [newer] }),
      remove_connection: () => ({ ...PREVIEW_STATE, mode: "native", connections: [] }),
    });
    renderApp(<Page />);
    const card = (await screen.findByRole("heading", { name: "windsurf" })).closest("article") as HTMLElement;
    expect(within(card).getByText("Unknown provider.")).toBeInTheDocument();
    // No image is asked for under a name that came from the store.
    expect(card.querySelector('img[src*="windsurf"]')).toBeNull();
    await userEvent.click(within(card).getByRole("button", { name: /^Actions for windsurf/ }));
    await userEvent.click(await screen.findByRole("menuitem", { name: "Remove" }));
    expect(await screen.findByText("No accounts connected yet.")).toBeInTheDocument();
    expect(fake.calls.find((call) => call.command === "remove_connection")?.args).toEqual({ connectionId: "newer" });
  });

  it("chooses the popover surface from the address", async () => {
    openAt("?surface=popover");
    renderApp(<Page />);
    expect(await screen.findByRole("button", { name: "Open dashboard" })).toBeInTheDocument();
    expect(screen.queryByRole("heading", { name: "Quotas" })).toBeNull();
  });
});

describe("a refused dashboard action", () => {
  const NATIVE = { ...PREVIEW_STATE, mode: "native" };
  const card = async () => (await screen.findByRole("heading", { name: "Codex" })).closest("article") as HTMLElement;
  const fromMenu = (item: string) => async () => {
    await userEvent.click(within(await card()).getByRole("button", { name: "Actions for Codex grace@example.com" }));
    await userEvent.click(await screen.findByRole("menuitem", { name: item }));
  };

  it.each<[string, string, string, () => Promise<void>, string]>([
    ["disable", "", "set_connection_enabled", fromMenu("Disable"), "The connection does not exist."],
    ["remove", "", "remove_connection", fromMenu("Remove"), "database is locked"],
    [
      "refresh all",
      "",
      "refresh_all",
      async () => userEvent.click(await screen.findByRole("button", { name: "Refresh" })),
      "OpenAI could not be reached.",
    ],
    [
      "refresh in the popover",
      "?surface=popover",
      "refresh_all",
      async () => userEvent.click(await screen.findByRole("button", { name: "Refresh quotas" })),
      "OpenAI could not be reached.",
    ],
  ])("%s: shows the native text and keeps the state", async (_name, search, command, act, message) => {
    openAt(search);
    installDesktop({ get_dashboard_state: () => NATIVE, [command]: () => Promise.reject(message) });
    renderApp(<Page />);
    await act();
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(await screen.findAllByText(/grace@example\.com/)).not.toHaveLength(0);
  });
});
