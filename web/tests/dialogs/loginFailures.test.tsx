import { screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { NO_REASON } from "../../app/bridge/desktop";
import type { Provider } from "../../app/bridge/records";
import { LoginDialog } from "../../app/dialogs/LoginDialog";
import { deferred } from "../deferred";
import { installDesktop } from "../fakeDesktop";
import { renderPage } from "../i18nTesting";

function answerFor(provider: Provider, sessionId = "s-1") {
  return {
    sessionId,
    provider,
    url: "https://sign-in.test/authorize",
    ...(provider === "copilot" ? { userCode: "WDJB-MJHT" } : {}),
    acceptsManualCode: provider === "claude",
  };
}

const waitsForever = () => new Promise(() => {});
const refuse = (text: unknown) => () => Promise.reject(text);

function Harness({ provider }: { provider: Provider }) {
  const [open, setOpen] = useState(true);
  return <LoginDialog provider={provider} open={open} onOpenChange={setOpen} onConnected={() => {}} />;
}

async function pasteCode() {
  await userEvent.type(await screen.findByRole("textbox", { name: "Paste the code" }), "abc#wrong");
  await userEvent.click(screen.getByRole("button", { name: "Use code" }));
}

type Answers = Parameters<typeof installDesktop>[0];

describe("a failed sign-in shows the native text in the dialog", () => {
  it.each<[string, Provider, Answers, (() => Promise<void>) | null, string]>([
    ["start_login missing", "codex", {}, null, "Command start_login not found"],
    [
      "busy callback port",
      "gemini-cli",
      { start_login: refuse("Port 8085 is busy. Close the other program that uses it, then try again.") },
      null,
      "Port 8085 is busy. Close the other program that uses it, then try again.",
    ],
    [
      "provider refused",
      "codex",
      { start_login: () => answerFor("codex"), finish_login: refuse("The provider refused the sign-in: access_denied") },
      null,
      "The provider refused the sign-in: access_denied",
    ],
    [
      "browser timeout",
      "claude",
      {
        start_login: () => answerFor("claude"),
        finish_login: refuse("The browser did not return in time. Start the sign-in again."),
      },
      null,
      "The browser did not return in time. Start the sign-in again.",
    ],
    [
      "device code expired",
      "copilot",
      { start_login: () => answerFor("copilot"), finish_login: refuse("The GitHub code expired. Start again.") },
      null,
      "The GitHub code expired. Start again.",
    ],
    [
      "polled sign-in timed out",
      "cursor",
      { start_login: () => answerFor("cursor"), finish_login: refuse(new Error("The Cursor sign-in timed out. Start again.")) },
      null,
      "The Cursor sign-in timed out. Start again.",
    ],
    [
      "pasted code refused while the browser wait goes on",
      "claude",
      {
        start_login: () => answerFor("claude"),
        finish_login: (args) =>
          args?.code ? Promise.reject("The sign-in response does not match this session. Start again.") : waitsForever(),
      },
      pasteCode,
      "The sign-in response does not match this session. Start again.",
    ],
    [
      "failure without a text",
      "codex",
      { start_login: () => answerFor("codex"), finish_login: refuse("") },
      null,
      NO_REASON,
    ],
  ])("%s", async (_name, provider, answers, act, message) => {
    installDesktop(answers);
    renderPage(<Harness provider={provider} />);
    if (act) await act();
    const dialog = await screen.findByRole("dialog");
    expect(await within(dialog).findByText(message)).toBeInTheDocument();
    expect(within(dialog).getByRole("button", { name: "Try Again" })).toBeEnabled();
    expect(within(dialog).getByRole("button", { name: "Close" })).toBeEnabled();
  });
});

describe("a failed cancel of a closed dialog is shown in a toast", () => {
  it.each([
    ["closing while the browser wait runs", false],
    ["a session that started after the dialog closed", true],
  ])("%s", async (_name, lateStart) => {
    const started = deferred<ReturnType<typeof answerFor>>();
    const fake = installDesktop({
      start_login: () => (lateStart ? started.promise : answerFor("codex")),
      finish_login: waitsForever,
      cancel_login: refuse("The sign-in could not be stopped."),
    });
    renderPage(<Harness provider="codex" />);
    if (!lateStart) await screen.findByText("Waiting for Codex…");
    await userEvent.click(await screen.findByRole("button", { name: "Cancel" }));
    started.resolve(answerFor("codex", "late"));
    expect(await screen.findByText("The sign-in could not be stopped.")).toBeInTheDocument();
    expect(fake.calls.filter((call) => call.command === "cancel_login")).toHaveLength(1);
  });
});
