import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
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

// The provider page with its dialog, as the root holds them: the open flag
// outlives the page, so a timer left running opens the next page's dialog.
function ProviderPage() {
  const [open, setOpen] = useState(true);
  const [shown, setShown] = useState(true);
  return (
    <>
      <button type="button" onClick={() => setShown((now) => !now)}>
        {shown ? "leave" : "come back"}
      </button>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      {shown ? <LoginDialog provider="claude" open={open} onOpenChange={setOpen} onConnected={() => {}} /> : null}
    </>
  );
}

// Lets the promises and effects of one step settle under fake timers.
const settle = () => act(async () => {});
const press = async (name: string) => {
  fireEvent.click(screen.getByRole("button", { name, hidden: true }));
  await settle();
};

describe("the sign-in dialog's timers", () => {
  afterEach(() => vi.useRealTimers());

  it("does not open a sign-in on the next page when the person leaves right after Try Again", async () => {
    vi.useFakeTimers();
    const fake = installDesktop({ start_login: () => Promise.reject("Port 54545 is already in use") });
    renderPage(<ProviderPage />);
    await settle();
    expect(screen.getByText("Port 54545 is already in use")).toBeInTheDocument();
    await press("Try Again");
    await press("leave");
    await act(async () => vi.advanceTimersByTime(50));
    await press("come back");
    await act(async () => vi.advanceTimersByTime(1000));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(commands(fake).map(([command]) => command)).toEqual(["start_login"]);
  });

  it("settles once when a pasted code and the first wait both answer", async () => {
    vi.useFakeTimers();
    const firstWait = deferred<DashboardState>();
    let round = 0;
    installDesktop({
      start_login: () => answerFor("claude", `s-${++round}`),
      finish_login: (args) => (args?.code ? NATIVE : round === 1 ? firstWait.promise : new Promise(() => {})),
      cancel_login: () => null,
    });
    const connected = vi.fn();
    renderPage(<Harness provider="claude" onConnected={connected} />);
    await settle();
    fireEvent.change(screen.getByRole("textbox", { name: "Paste the code" }), { target: { value: "abc#xyz" } });
    await press("Use code");
    expect(screen.getByText("Connected.")).toBeInTheDocument();
    await act(async () => firstWait.resolve(NATIVE));
    expect(connected).toHaveBeenCalledTimes(1);

    // Closed by the person before the dialog closes itself, and opened again at once.
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    await settle();
    await press("reopen");
    await act(async () => vi.advanceTimersByTime(2000));
    expect(screen.getByRole("dialog")).toHaveTextContent("Waiting for Claude Code");
  });
});

describe("the sign-in dialog for people", () => {
  it("copies the device code where the clipboard interface is missing", async () => {
    installDesktop({ start_login: () => answerFor("copilot"), finish_login: () => new Promise(() => {}) });
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    let copied: string | undefined;
    const execCommand = vi.fn((command: string) => {
      const field = document.activeElement as HTMLTextAreaElement;
      copied = command === "copy" ? field.value.slice(field.selectionStart, field.selectionEnd) : undefined;
      return true;
    });
    Object.defineProperty(document, "execCommand", { value: execCommand, configurable: true });
    renderPage(<Harness provider="copilot" onConnected={() => {}} />);
    const code = await screen.findByRole("button", { name: "WDJB-MJHT" });
    await userEvent.click(code);
    expect(copied).toBe("WDJB-MJHT");
    await waitFor(() => expect(code.querySelector(".lucide-check")).not.toBeNull());
    // The field is gone and the focus is back where it was.
    expect(screen.getByRole("dialog").querySelector("textarea")).toBeNull();
    expect(code).toHaveFocus();
  });

  it("announces each phase and the error in one polite region", async () => {
    const started = deferred<ReturnType<typeof answerFor>>();
    const finished = deferred<DashboardState>();
    installDesktop({ start_login: () => started.promise, finish_login: () => finished.promise });
    renderPage(<Harness provider="codex" onConnected={() => {}} />);
    const region = within(await screen.findByRole("dialog")).getByRole("status");
    expect(region).toHaveTextContent("Opening your browser…");
    await act(async () => started.resolve(answerFor("codex")));
    expect(region).toHaveTextContent("Waiting for Codex…");
    await act(async () => finished.reject("The sign-in session ended. Start again."));
    expect(region).toHaveTextContent("The sign-in session ended. Start again.");
    expect(region).toBeInTheDocument();
  });
});
