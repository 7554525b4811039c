import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { PREVIEW_STATE } from "../../app/bridge/preview";
import type { DashboardState, Provider } from "../../app/bridge/records";
import { LoginDialog } from "../../app/dialogs/LoginDialog";
import { installDesktop } from "../fakeDesktop";
import { deferred } from "../deferred";
import { renderPage } from "../i18nTesting";

const NATIVE: DashboardState = { ...PREVIEW_STATE, mode: "native" };

function answerFor(provider: Provider, sessionId = "s-1") {
  return {
    sessionId,
    provider,
    url: "https://sign-in.test/authorize",
    ...(provider === "copilot" ? { userCode: "WDJB-MJHT" } : {}),
    acceptsManualCode: provider === "claude",
  };
}

function Harness({ provider, onConnected }: { provider: Provider; onConnected: (state: DashboardState) => void }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      <LoginDialog provider={provider} open={open} onOpenChange={setOpen} onConnected={onConnected} />
    </>
  );
}

function commands(fake: ReturnType<typeof installDesktop>) {
  return fake.calls.map((call) => [call.command, call.args]);
}

describe("sign-in dialog", () => {
  it.each<[Provider, string]>([
    ["codex", "Sign in with your ChatGPT account in the browser."],
    ["gemini-cli", "Sign in with your Google account in the browser."],
    ["cursor", "Sign in to Cursor in the browser."],
  ])("%s: waits for the browser, connects and closes without cancelling", async (provider, hint) => {
    const finished = deferred<DashboardState>();
    const fake = installDesktop({ start_login: () => answerFor(provider), finish_login: () => finished.promise });
    const connected = vi.fn();
    renderPage(<Harness provider={provider} onConnected={connected} />);
    expect(await screen.findByText(hint)).toBeInTheDocument();
    expect(screen.getByRole("link", { name: "Open the sign-in page again" })).toHaveAttribute(
      "href",
      "https://sign-in.test/authorize",
    );
    expect(screen.queryByRole("textbox", { name: "Paste the code" })).toBeNull();
    finished.resolve(NATIVE);
    expect(await screen.findByText("Connected.")).toBeInTheDocument();
    expect(connected).toHaveBeenCalledWith(NATIVE);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(commands(fake)).toEqual([
      ["start_login", { provider }],
      ["finish_login", { sessionId: "s-1", code: null }],
    ]);
  });

  it("claude: a pasted code finishes the sign-in", async () => {
    const fake = installDesktop({
      start_login: () => answerFor("claude"),
      finish_login: (args) => (args?.code ? NATIVE : new Promise(() => {})),
    });
    const connected = vi.fn();
    renderPage(<Harness provider="claude" onConnected={connected} />);
    const field = await screen.findByRole("textbox", { name: "Paste the code" });
    const use = screen.getByRole("button", { name: "Use code" });
    expect(use).toBeDisabled();
    await userEvent.type(field, "  abc#xyz ");
    await userEvent.click(use);
    expect(await screen.findByText("Connected.")).toBeInTheDocument();
    expect(connected).toHaveBeenCalledWith(NATIVE);
    expect(commands(fake).at(-1)).toEqual(["finish_login", { sessionId: "s-1", code: "abc#xyz" }]);
  });

  it("copilot: shows the device code and copies it", async () => {
    installDesktop({ start_login: () => answerFor("copilot"), finish_login: () => new Promise(() => {}) });
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    renderPage(<Harness provider="copilot" onConnected={() => {}} />);
    await userEvent.click(await screen.findByRole("button", { name: "WDJB-MJHT" }));
    expect(writeText).toHaveBeenCalledWith("WDJB-MJHT");
    expect(screen.getByText("Enter this code on the GitHub page that opened.")).toBeInTheDocument();
  });

  it("cancels the waiting session when closed", async () => {
    const fake = installDesktop({
      start_login: () => answerFor("codex"),
      finish_login: () => new Promise(() => {}),
      cancel_login: () => null,
    });
    renderPage(<Harness provider="codex" onConnected={() => {}} />);
    await screen.findByText("Waiting for Codex…");
    await userEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(commands(fake)).toContainEqual(["cancel_login", { sessionId: "s-1" }]));
  });

  it("cancels a session that starts after the dialog closed", async () => {
    const started = deferred<ReturnType<typeof answerFor>>();
    const fake = installDesktop({ start_login: () => started.promise, cancel_login: () => null });
    renderPage(<Harness provider="codex" onConnected={() => {}} />);
    await userEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    started.resolve(answerFor("codex", "late"));
    await waitFor(() => expect(commands(fake)).toContainEqual(["cancel_login", { sessionId: "late" }]));
    expect(commands(fake).map(([command]) => command)).not.toContain("finish_login");
  });

  it("shows why the sign-in failed and starts a new one on Try Again", async () => {
    let round = 0;
    const fake = installDesktop({
      start_login: () => answerFor("gemini-cli", `s-${++round}`),
      finish_login: () => (round === 1 ? Promise.reject("Port 8085 is already in use") : new Promise(() => {})),
      cancel_login: () => null,
    });
    renderPage(<Harness provider="gemini-cli" onConnected={() => {}} />);
    expect(await screen.findByText("Port 8085 is already in use")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Try Again" }));
    expect(await screen.findByText("Waiting for Gemini CLI…")).toBeInTheDocument();
    // The failed session is over: nothing to cancel.
    expect(commands(fake).map(([command]) => command)).toEqual([
      "start_login",
      "finish_login",
      "start_login",
      "finish_login",
    ]);
  });
});
